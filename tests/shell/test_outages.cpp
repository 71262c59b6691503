// The workstation while the database server is away: every handler that reaches a lookup which
// throws catches it where the operator's action began, says so in the program's words, and leaves
// what the window shows as it was; once the server is back the typed findings are saved. A
// failure a handler still lets escape is told by the application's event dispatch, never fatal.
#include "core/capturepatient.h"
#include "core/db/query.h"
#include "core/examinhand.h"
#include "core/guarded.h"
#include "core/mainvalues.h"
#include "core/pubconfig.h"
#include "core/workstation.h"
#include "mainstation.h"
#include "shell/mainwindow/mainform.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTimer>
#include <QtTest>
#include <functional>

namespace {

struct Station : sdtest::MainStation {
    explicit Station(const QString& engine) : MainStation(engine) {
        mainSettings().ThisRoomName = QStringLiteral("胃镜一室");
    }
    ~Station() override { CurrentCapPatient() = TcurrentCapPatientInfo(); }
    // W7 of this room, opened for work, with findings typed and not saved.
    bool openAndType(const QString& findings) {
        const int id = sdtest::AddStudy(site.db(), QStringLiteral("病人W7"),
                                        {{QStringLiteral("档案号"), QStringLiteral("W7")},
                                         {QStringLiteral("检查类型"), QStringLiteral("胃镜")},
                                         {QStringLiteral("LastEditRoom"), QStringLiteral("胃镜一室")},
                                         {QStringLiteral("ImageDir"), QStringLiteral("\\2024\\03\\05\\W7")}});
        if (id < 0 || !form->OpenStudyForWork(id, true))
            return false;
        form->N_sj->setPlainText(findings);
        return form->SaveInfo->isEnabled();
    }
    QStringList menuTypes() {
        QStringList out;
        for (QAction* a : form->Menu_JianCha->actions())
            out << a->text();
        return out;
    }
    QList<QSqlDatabase> connections() const { return {dm->mainConnection(), dm->ModConnect()}; }
    bool toldDatabaseDown() const { return prompts.sawText(QStringLiteral("无法连接数据库")); }
};

// Runs f and fails the test when an exception leaves it: a handler must catch what it reaches.
bool ranThrough(const std::function<void()>& f, QString* escaped) {
    try {
        f();
        return true;
    } catch (const std::exception& e) {
        *escaped = QString::fromUtf8(e.what());
    } catch (...) {
        *escaped = QStringLiteral("?");
    }
    return false;
}

} // namespace

class TestOutages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void settingsWithTheServerStoppedKeepTheTypedFindings_data() { sdtest::addEngineRows(); }
    void settingsWithTheServerStoppedKeepTheTypedFindings();
    void mainWindowHandlersTellAndKeepWhatIsShown_data();
    void mainWindowHandlersTellAndKeepWhatIsShown();
    void quitEndsWhenTheMarksCannotBeCleared_data() { sdtest::addEngineRows(); }
    void quitEndsWhenTheMarksCannotBeCleared();
    void aFailureThatEscapesAHandlerIsToldNotFatal();
};

// "系统设置" opened with the server stopped: its pages say the database cannot be reached, closing it
// keeps the examination-type menu (which it would otherwise read again) and the findings typed
// before; once the server is back "保存病人" writes them.
void TestOutages::settingsWithTheServerStoppedKeepTheTypedFindings() {
    QFETCH(QString, engine);
    Station st(engine);
    QVERIFY2(st.site.ok(), qPrintable(st.site.error()));
    QVERIFY(st.form->BuildExamTypeMenu(QStringLiteral("胃镜")));
    const QStringList types = st.menuTypes();
    QVERIFY(!types.isEmpty());
    QVERIFY(st.openAndType(QStringLiteral("胃窦黏膜充血，未保存。")));

    sdtest::DatabaseOutage outage(st.connections());
    QTimer::singleShot(0, this, [] {
        if (QWidget* w = QApplication::activeModalWidget())
            QMetaObject::invokeMethod(w, "reject");
    });
    QString escaped;
    QVERIFY2(ranThrough([&] { st.form->OpenSystemSetup(); }, &escaped), qPrintable(escaped));
    QVERIFY2(st.toldDatabaseDown(), qPrintable(st.prompts.texts().join('|')));
    QCOMPARE(st.menuTypes(), types);
    QCOMPARE(st.form->N_sj->toPlainText(), QStringLiteral("胃窦黏膜充血，未保存。"));
    QVERIFY(ExamInHand().Held().Accession == QStringLiteral("W7"));

    outage.End();
    QVERIFY(st.form->SaveInfoExecute());
    QCOMPARE(st.scalar(QStringLiteral("SELECT 内镜所见 FROM 检查信息 WHERE 档案号 = 'W7'")).toString(),
             QStringLiteral("胃窦黏膜充血，未保存。"));
}

void TestOutages::mainWindowHandlersTellAndKeepWhatIsShown_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("handler");
    for (const QString& e : sdtest::dbEngines())
        for (const char* h : {"capture label", "clear room marks", "sending doctors", "type menu", "day list",
                              "record search", "type change"})
            QTest::newRow(qPrintable(e + QLatin1Char(' ') + QLatin1String(h))) << e << QString::fromUtf8(h);
}

// Each handler that reads the database, reached with the server stopped: no exception leaves it,
// the operator is told, and the label, list or menu it fills keeps what it showed.
void TestOutages::mainWindowHandlersTellAndKeepWhatIsShown() {
    QFETCH(QString, engine);
    QFETCH(QString, handler);
    Station st(engine);
    QVERIFY2(st.site.ok(), qPrintable(st.site.error()));
    QVERIFY(st.form->BuildExamTypeMenu(QStringLiteral("胃镜")));
    auto* label = st.form->findChild<QLabel*>(QStringLiteral("lbl_CapName"));
    CurrentCapPatient().archiveNo = QStringLiteral("W1");
    CurrentCapPatient().name = QStringLiteral("张三");
    st.form->ShowCapturePatient(CurrentCapPatient());
    auto* doctors = qobject_cast<QComboBox*>(st.form->fieldForColumn(QStringLiteral("送检医生")));
    doctors->addItem(QStringLiteral("李医生"));
    const QStringList types = st.menuTypes();
    const QString caption = st.form->windowTitle();

    sdtest::DatabaseOutage outage(st.connections());
    QString escaped;
    const bool through = ranThrough(
        [&] {
            if (handler == QLatin1String("capture label"))
                st.form->RefreshCapturePatient();
            else if (handler == QLatin1String("clear room marks"))
                st.form->N_ClearCapWriteStatusClick();
            else if (handler == QLatin1String("sending doctors"))
                st.form->LoadSendingDoctors();
            else if (handler == QLatin1String("type menu"))
                QVERIFY(!st.form->BuildExamTypeMenu(QStringLiteral("胃镜")));
            else if (handler == QLatin1String("day list"))
                st.form->TodayLstExecute();
            else if (handler == QLatin1String("record search"))
                st.form->RunRecordSearch();
            else
                st.form->DoChangeJianCjaLeixing(QStringLiteral("肠镜"));
        },
        &escaped);
    QVERIFY2(through, qPrintable(escaped));
    QVERIFY2(st.prompts.sawText(QStringLiteral("无法连接数据库")) ||
                 handler == QLatin1String("sending doctors"),
             qPrintable(st.prompts.texts().join('|')));
    QCOMPARE(label->text(), QStringLiteral("张三"));
    QCOMPARE(st.menuTypes(), types);
    QCOMPARE(st.form->windowTitle(), caption);
    if (handler == QLatin1String("sending doctors"))
        QCOMPARE(doctors->itemText(0), QStringLiteral("李医生"));
}

// "退出" confirmed while the server is stopped: the program ends all the same (the close is
// accepted), after saying that the room's marks could not be cleared.
void TestOutages::quitEndsWhenTheMarksCannotBeCleared() {
    QFETCH(QString, engine);
    Station st(engine);
    QVERIFY2(st.site.ok(), qPrintable(st.site.error()));
    st.prompts.buttonAnswers << QMessageBox::Yes;
    sdtest::DatabaseOutage outage(st.connections());
    QString escaped;
    bool closes = false;
    QVERIFY2(ranThrough([&] { closes = st.form->FormCloseQuery(); }, &escaped), qPrintable(escaped));
    QVERIFY(closes);
    QVERIFY2(st.prompts.sawText(QStringLiteral("本诊室的采集与写报告状态")),
             qPrintable(st.prompts.texts().join('|')));
    QVERIFY(st.toldDatabaseDown());
}

// A handler that lets a database failure escape (run by a timer, as the event loop runs it): the
// application's dispatch tells it in the program's words and the program goes on.
void TestOutages::aFailureThatEscapesAHandlerIsToldNotFatal() {
    sdtest::ScriptedPrompts prompts;
    const int before = GuardedApplication::CaughtCount();
    bool after = false;
    QTimer::singleShot(0, this, [] { throw LookupError("database or disk is full 无法获取行"); });
    QTimer::singleShot(5, this, [&] { after = true; });
    QTRY_VERIFY(after);
    QCOMPARE(GuardedApplication::CaughtCount(), before + 1);
    QVERIFY2(prompts.sawText(QStringLiteral("磁盘已满")), qPrintable(prompts.texts().join('|')));
    QCOMPARE(FailureText(ConfigWriteError("无法写入 VQset.ini")).left(8), QStringLiteral("设置文件无法写入"));
    // A lost database is said once, in its own words, after the action.
    const QString down = DbDownText(QStringLiteral("没有数据库连接"));
    QCOMPARE(FailureText(LookupError(down.toStdString()), QStringLiteral("读取检查类型")),
             QStringLiteral("读取检查类型未能完成：") + down);
    QCOMPARE(FailureText(LookupError("no such table: 检查类型")),
             QStringLiteral("数据库操作失败，请稍后重试。\n原因：no such table: 检查类型"));
}

// The event dispatch of the program itself, so that the net is the one the program runs with.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    GuardedApplication app(argc, argv);
    TestOutages t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_outages.moc"
