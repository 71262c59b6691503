// The workstation while the database server is away: every handler that reaches a lookup which
// throws catches it where the operator's action began, says so in the program's words, and leaves
// what the window shows as it was; once the server is back the typed findings are saved. A
// failure a handler still lets escape is told by the application's event dispatch, never fatal.
#include "core/capturepatient.h"
#include "core/datalink.h"
#include "core/db/query.h"
#include "core/examinhand.h"
#include "core/guarded.h"
#include "core/mainvalues.h"
#include "core/pubconfig.h"
#include "core/rights.h"
#include "core/workstation.h"
#include "mainstation.h"
#include "shell/mainwindow/mainform.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <QtTest>
#include <functional>

#include <libpq-fe.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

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

// Short waits for the connections opened while it lives, so that a test of a bound waits little.
struct ShortWaits {
    DbWaitBounds kept = dbWaitBounds();
    ShortWaits() {
        dbWaitBounds().lockMs = 300;
        dbWaitBounds().statementMs = 3000;
    }
    ~ShortWaits() { dbWaitBounds() = kept; }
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
    void aSaveWaitingOnAnotherSessionsLockEndsWithinTheBound_data() { sdtest::addEngineRows(); }
    void aSaveWaitingOnAnotherSessionsLockEndsWithinTheBound();
    void sessionsKeepTheirBoundsAfterAReconnect();
    void templateAndSpecimenWindowsSayTheReadFailed_data();
    void templateAndSpecimenWindowsSayTheReadFailed();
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

// Another session holds the examination's row (PostgreSQL: SELECT ... FOR UPDATE in an open
// transaction; SQLite: the database's write lock) and does not let go: "保存病人" gives up after the
// lock bound with the program's busy text instead of holding the window, and keeps what was typed;
// once the lock is gone the same save writes it.
void TestOutages::aSaveWaitingOnAnotherSessionsLockEndsWithinTheBound() {
    QFETCH(QString, engine);
    ShortWaits waits;
    Station st(engine);
    QVERIFY2(st.site.ok(), qPrintable(st.site.error()));
    const QString typed = QStringLiteral("胃窦黏膜充血，另一诊室锁住时输入。");
    QVERIFY(st.openAndType(typed));

    QSqlDatabase other = st.site.openConnection(QStringLiteral("otherRoom"));
    QSqlQuery hold(other);
    if (engine == QLatin1String("postgres")) {
        QVERIFY(hold.exec(QStringLiteral("BEGIN")));
        QVERIFY2(hold.exec(QStringLiteral("SELECT StudyId FROM 检查信息 WHERE 档案号 = 'W7' FOR UPDATE")),
                 qPrintable(hold.lastError().text()));
    } else {
        QVERIFY(hold.exec(QStringLiteral("BEGIN IMMEDIATE")));
    }
    QVERIFY(!st.form->SaveInfoExecute());
    QVERIFY2(st.prompts.sawText(QStringLiteral("数据库忙或没有响应，请稍后重试")),
             qPrintable(st.prompts.texts().join('|')));
    QCOMPARE(st.form->N_sj->toPlainText(), typed);
    QVERIFY(ExamInHand().Held().Accession == QStringLiteral("W7"));

    QVERIFY(hold.exec(QStringLiteral("ROLLBACK")));
    QVERIFY2(st.form->SaveInfoExecute(), qPrintable(st.prompts.texts().join('|')));
    QCOMPARE(st.scalar(QStringLiteral("SELECT 内镜所见 FROM 检查信息 WHERE 档案号 = 'W7'")).toString(),
             typed);
}

// The program's sessions on PostgreSQL wait on a lock and run a statement within their bounds, and
// a session the server ended (a restart, a dead client's idle transaction ended) comes back with
// the same bounds; the site's database ends every session left idle inside a transaction.
void TestOutages::sessionsKeepTheirBoundsAfterAReconnect() {
    if (!sdtest::dbEngines().contains(QStringLiteral("postgres")))
        QSKIP("no PostgreSQL server");
    sdtest::ProgramFolder pf;
    SD_SITE_DATABASE(site, QStringLiteral("postgres"), pf, false);
    QSqlDatabase db = site.openConnection(QStringLiteral("bounded"));
    auto setting = [&](const char* name) {
        DbQuery q(db);
        q.prepare(QStringLiteral("SELECT current_setting(?)"));
        q.addBindValue(QString::fromLatin1(name));
        return q.exec() && q.next() ? q.value(0).toString() : q.errorText();
    };
    // The keepalives are the client socket's own: a server that stops answering is given up.
    auto keepalive = [&] {
        const QVariant h = db.driver()->handle();
        PGconn* pg = h.isValid() ? *static_cast<PGconn* const*>(h.constData()) : nullptr;
        int on = 0, idle = 0;
        socklen_t size = sizeof(int);
        if (!pg || getsockopt(PQsocket(pg), SOL_SOCKET, SO_KEEPALIVE, &on, &size) != 0 ||
            getsockopt(PQsocket(pg), IPPROTO_TCP, TCP_KEEPIDLE, &idle, &size) != 0)
            return QStringLiteral("no socket");
        return QStringLiteral("%1/%2").arg(on).arg(idle);
    };
    auto all = [&] {
        return QStringList{setting("lock_timeout"), setting("statement_timeout"),
                           setting("idle_in_transaction_session_timeout"), keepalive()};
    };
    const QStringList bounds{QStringLiteral("5s"), QStringLiteral("30s"), QStringLiteral("1min"),
                             QStringLiteral("1/10")};
    QCOMPARE(all(), bounds);
    DbQuery pid(db);
    QVERIFY(pid.exec(QStringLiteral("SELECT pg_backend_pid()")) && pid.next());
    // Ended as the server ends a session, and gone before the next statement.
    QSqlQuery end(site.db());
    QVERIFY(end.exec(QStringLiteral("SELECT pg_terminate_backend(%1, 5000)").arg(pid.value(0).toInt())));
    QCOMPARE(all(), bounds);
    QVERIFY(DbReconnectCount(db) > 0);
    QSqlQuery setup(site.db());
    QVERIFY(setup.exec(QStringLiteral("SELECT array_to_string(setconfig, ',') FROM pg_db_role_setting WHERE "
                                      "setdatabase = (SELECT oid FROM pg_database WHERE datname = "
                                      "current_database()) AND setrole = 0")) &&
            setup.next());
    QVERIFY2(setup.value(0).toString().contains(QStringLiteral("idle_in_transaction_session_timeout=60000")),
             qPrintable(setup.value(0).toString()));
}

void TestOutages::templateAndSpecimenWindowsSayTheReadFailed_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("window");
    for (const QString& e : sdtest::dbEngines())
        for (const char* w : {"编辑模板", "标本"})
            QTest::newRow(qPrintable(e + QLatin1Char(' ') + QString::fromUtf8(w)))
                << e << QString::fromUtf8(w);
}

// "编辑模板" and "标本" opened while the server is stopped: each says that it could not read, instead
// of showing empty lists, and writes nothing; once the server is back W7's specimen, serial and
// 活检部位 are as they were.
void TestOutages::templateAndSpecimenWindowsSayTheReadFailed() {
    QFETCH(QString, engine);
    QFETCH(QString, window);
    Station st(engine);
    QVERIFY2(st.site.ok(), qPrintable(st.site.error()));
    QVERIFY(st.openAndType(QStringLiteral("所见")));
    QSqlQuery q(st.site.db());
    QVERIFY(q.exec(
        QStringLiteral("INSERT INTO 送检标本 (标本编号, 标本名称, 采取部位, 数量, 单位, 档案号) VALUES "
                       "('1', '活检', '胃窦', 1, '块', 'W7')")));
    QVERIFY(q.exec(QStringLiteral("INSERT INTO 病理申请单当日流水 (档案号, 流水号, 流水日期) VALUES ('W7', "
                                  "'BL-7', '2024-03-05')")));
    QVERIFY(q.exec(QStringLiteral("UPDATE 检查信息 SET 活检部位 = '胃窦 1 块' WHERE 档案号 = 'W7'")));
    Operator().Rights.set(Right::Settings, true);

    sdtest::DatabaseOutage outage(st.connections());
    // A window that opened anyway is closed as the operator would close it.
    QTimer closer;
    connect(&closer, &QTimer::timeout, this, [] {
        if (QWidget* w = QApplication::activeModalWidget())
            QMetaObject::invokeMethod(w, "reject");
    });
    QString escaped;
    if (window == QStringLiteral("编辑模板")) {
        closer.start(0);
        QVERIFY2(ranThrough([&] { st.form->ModEditToolClick(); }, &escaped), qPrintable(escaped));
        QVERIFY2(st.prompts.sawText(QStringLiteral("模板未能读取")),
                 qPrintable(st.prompts.texts().join('|')));
    } else {
        QVERIFY2(ranThrough([&] { st.form->btSongJianBiaoBenClick(); }, &escaped), qPrintable(escaped));
        QVERIFY2(st.prompts.sawText(QStringLiteral("本检查的送检标本未能读取")),
                 qPrintable(st.prompts.texts().join('|')));
        QTRY_VERIFY(!QApplication::activeModalWidget());
    }
    QVERIFY(st.toldDatabaseDown());
    outage.End();
    closer.stop();
    QCOMPARE(
        st.scalar(QStringLiteral("SELECT 流水号 FROM 病理申请单当日流水 WHERE 档案号 = 'W7'")).toString(),
        QStringLiteral("BL-7"));
    QCOMPARE(st.scalar(QStringLiteral("SELECT 活检部位 FROM 检查信息 WHERE 档案号 = 'W7'")).toString(),
             QStringLiteral("胃窦 1 块"));
    QCOMPARE(st.scalar(QStringLiteral("SELECT count(*) FROM 送检标本 WHERE 档案号 = 'W7'")).toInt(), 1);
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
