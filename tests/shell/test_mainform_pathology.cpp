// The main window's pathology entries: the requisition print of the examination in hand and its
// sent marks, the specimen window's hand-over, the counter entry of "文件(&E)", the lab-test list,
// and the pathology list window. Both pathology commands act on the examination in hand, whatever
// the editable 检查号 field shows, and their windows close when another examination comes into hand.
#include "core/daylog.h"
#include "core/dm.h"
#include "core/examinhand.h"
#include "core/mainvalues.h"
#include "core/rights.h"
#include "dbfixture.h"
#include "mainformpeers.h"
#include "mainstation.h"
#include "patients/pathologylistform.h"
#include "patients/specimenform.h"
#include "reports/pathologyprint.h"
#include "reports/repinit.h"
#include "reports/templates/fieldtemplatesform.h"
#include "shell/mainwindow/mainform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTableWidget>
#include <QTreeWidget>
#include <QtTest>

namespace {

const QDateTime kNow(QDate(2024, 3, 5), QTime(10, 0, 0));

struct Station : sdtest::MainStation {
    explicit Station(const QString& engine) : MainStation(engine) {
        mainSettings().ThisRoomName = QStringLiteral("胃镜一室");
        stationValues().PermittedExamTypes = {QStringLiteral("胃镜"), QStringLiteral("肠镜")};
        Operator().Rights.set(Right::Browse, true);
    }
    ~Station() override {
        Trepform::SetPrinterChooser(nullptr);
        delete BLSQDView(nullptr);
        delete SQD_BLForm(nullptr);
    }
    int add(const QString& accnu, const QString& name, const QDateTime& when, int sent = 0) {
        return sdtest::AddStudy(site.db(), name,
                                {{QStringLiteral("档案号"), accnu},
                                 {QStringLiteral("检查类型"), QStringLiteral("胃镜")},
                                 {QStringLiteral("检查日期"), when},
                                 {QStringLiteral("镜下诊断"), QStringLiteral("慢性萎缩性胃炎")},
                                 {QStringLiteral("活检部位"), QStringLiteral("胃窦 1 块")},
                                 {QStringLiteral("是否送检"), sent}});
    }
    QStringList sentFlags() {
        return sdtest::QueryColumn(
            site.db(), QStringLiteral("SELECT 档案号 || '=' || 是否送检 AS x FROM 检查信息 ORDER BY 档案号"),
            {}, QStringLiteral("x"));
    }
    void installTemplate(const QString& name) {
        QFile from(sdtest::sourceDir() + QStringLiteral("/site/data/ReportFormat/") + name);
        QVERIFY(from.open(QIODevice::ReadOnly));
        pf.write(QStringLiteral("ReportFormat/") + name, from.readAll());
    }
    QString dayLog() {
        QFile log(DayLogFileName());
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }
    QLineEdit* edit(const QString& column) { return qobject_cast<QLineEdit*>(form->fieldForColumn(column)); }
    QString biopsySites(const QString& accnu) {
        return scalar(QStringLiteral("SELECT 活检部位 FROM 检查信息 WHERE 档案号 = ?"), {accnu}).toString();
    }
    TFormSongJianBiaoBen* specimenWindow() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<TFormSongJianBiaoBen*>(w); f && f->isVisible())
                return f;
        return nullptr;
    }
    sdtest::FakeClock clock{kNow};
};

} // namespace

class TestMainformPathology : public QObject {
    Q_OBJECT
private slots:
    void counterEntryFollowsType();
    void toolbarPrintsExamInHandAndMarksAfterPrint_data() { sdtest::addEngineRows(); }
    void toolbarPrintsExamInHandAndMarksAfterPrint();
    void specimenButtonWorksOnTheExamInHand_data() { sdtest::addEngineRows(); }
    void specimenButtonWorksOnTheExamInHand();
    void labTestList();
    void pathologyListWindow_data() { sdtest::addEngineRows(); }
    void pathologyListWindow();
};

void TestMainformPathology::counterEntryFollowsType() {
    Station s(QStringLiteral("sqlite"));
    QVERIFY2(s.site.ok(), qPrintable(s.site.error()));
    auto* entry = s.form->findChild<QAction*>(QStringLiteral("N_gxxbfxCont"));
    QVERIFY(entry);
    QCOMPARE(entry->text(), QStringLiteral("骨髓细包分析计数"));
    QVERIFY(s.form->F1->actions().contains(entry));
    for (const char* type : {"骨髓检查", "胃镜", "骨髓检查"}) {
        examTypeValues().CurrentExamType = QString::fromUtf8(type);
        Q_EMIT s.form->F1->aboutToShow();
        QCOMPARE(entry->isVisible(), QString::fromUtf8(type) == QStringLiteral("骨髓检查"));
    }
    // The counter is made once and keeps its counts between openings.
    entry->trigger();
    QWidget* shown = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("GuSuiXiBaoForm") && w->isVisible())
            shown = w;
    QVERIFY(shown);
    QVERIFY(shown->isModal());
    QVERIFY(shown->windowState().testFlag(Qt::WindowMaximized));
    // Maximised where no window manager draws a frame to close it by: the counter takes no more
    // than the screen and its own "关闭" shows and closes it.
    const QRect area = shown->screen()->availableGeometry();
    QVERIFY2(shown->width() <= area.width() && shown->height() <= area.height(),
             qPrintable(QStringLiteral("%1x%2 on %3x%4")
                            .arg(shown->width())
                            .arg(shown->height())
                            .arg(area.width())
                            .arg(area.height())));
    auto* close = shown->findChild<QPushButton*>(QStringLiteral("Btn_Close"));
    QVERIFY(close && close->isVisible() && close->text() == QStringLiteral("关闭"));
    QVERIFY(shown->rect().contains(QRect(close->mapTo(shown, QPoint(0, 0)), close->size())));
    close->click();
    QVERIFY(!shown->isVisible());
    entry->trigger();
    int windows = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        windows += w->objectName() == QStringLiteral("GuSuiXiBaoForm");
    QCOMPARE(windows, 1);
}

void TestMainformPathology::toolbarPrintsExamInHandAndMarksAfterPrint() {
    QFETCH(QString, engine);
    Station s(engine);
    QVERIFY2(s.site.ok(), qPrintable(s.site.error()));
    const int w100 = s.add(QStringLiteral("W100"), QStringLiteral("张三"), kNow);
    const int w101 = s.add(QStringLiteral("W101"), QStringLiteral("李四"), kNow);
    auto* print = s.form->findChild<QAction*>(QStringLiteral("Tsb_BLSQD"));
    QVERIFY(print);
    QCOMPARE(print->text(), QStringLiteral("病理申请单"));

    // Without an examination in hand there is nothing to print.
    s.edit(QStringLiteral("档案号"))->setText(QStringLiteral("W100"));
    print->trigger();
    QVERIFY(s.prompts.sawText(QStringLiteral("没有当前检查")));
    QVERIFY(!dm->SQD_BL_Qry.IsOpen() || dm->SQD_BL_Qry.RecordCount() == 0);

    // 李四 in hand, 张三's number typed into the field: 李四's requisition is loaded; the missing
    // template goes to the day log only.
    QVERIFY(s.form->OpenStudyForWork(w101));
    s.edit(QStringLiteral("档案号"))->setText(QStringLiteral("W100"));
    s.prompts.shown.clear();
    print->trigger();
    QCOMPARE(dm->SQD_BL_Qry.RecordCount(), 1);
    QCOMPARE(dm->SQD_BL_Qry.AsString(QStringLiteral("档案号")), QStringLiteral("W101"));
    QVERIFY(s.prompts.shown.isEmpty());
    QVERIFY(s.dayLog().contains(QStringLiteral("调用打印病理申请单时出错:病理申请单.fr3 不存在!")));
    QVERIFY(s.dayLog().contains(QStringLiteral("主窗体，获取前病人病理申请单数据sql:")));

    s.installTemplate(QStringLiteral("病理申请单.fr3"));
    print->trigger();
    TBLSQDView* view = BLSQDView(nullptr);
    QVERIFY(view->isVisible());
    QCOMPARE(view->windowTitle(), QStringLiteral("病理申请单打印预览"));
    QCOMPARE(view->frxReport1.prepared().pages.size(), 1);

    // A cancelled printer choice marks nothing and keeps the view.
    Trepform::SetPrinterChooser([](QPrinter&, bool, QWidget*) { return false; });
    QCOMPARE(view->TBItem32Click(), TBLSQDView::PrintResult::Cancelled);
    QCOMPARE(s.sentFlags(), (QStringList{QStringLiteral("W100=0"), QStringLiteral("W101=0")}));
    QVERIFY(view->isVisible());

    // Another examination coming into hand closes 李四's view: nothing of it can be printed or
    // marked for 张三. Printed again, it is 张三's own requisition. (The number typed is taken back
    // first: it is no renumbering for the opening's save to ask about.)
    s.edit(QStringLiteral("档案号"))->setText(QStringLiteral("W101"));
    QVERIFY(s.form->OpenStudyForWork(w100));
    QTRY_VERIFY(!view->isVisible());
    QCOMPARE(s.sentFlags(), (QStringList{QStringLiteral("W100=0"), QStringLiteral("W101=0")}));
    QVERIFY(s.form->OpenStudyForWork(w101));
    print->trigger();
    QVERIFY(view->isVisible());

    // A print that went through marks the listed examination and closes the view.
    const QString pdf = s.pf.file(QStringLiteral("requisition.pdf"));
    Trepform::SetPrinterChooser([&](QPrinter& p, bool, QWidget*) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(pdf);
        return true;
    });
    QCOMPARE(view->TBItem32Click(), TBLSQDView::PrintResult::Printed);
    QCOMPARE(s.sentFlags(), (QStringList{QStringLiteral("W100=0"), QStringLiteral("W101=1")}));
    QVERIFY(!view->isVisible());
    QVERIFY(QFileInfo(pdf).size() > 0);
    QVERIFY(s.dayLog().contains(QStringLiteral("需要更改状态的档案号为:'W101'")));
}

void TestMainformPathology::specimenButtonWorksOnTheExamInHand() {
    QFETCH(QString, engine);
    Station s(engine);
    QVERIFY2(s.site.ok(), qPrintable(s.site.error()));
    auto* button = s.form->findChild<QPushButton*>(QStringLiteral("btSongJianBiaoBen"));
    QVERIFY(button);
    QCOMPARE(button->text(), QStringLiteral("标本"));
    // Without an examination in hand there is nothing to hand over, whatever the field shows.
    const int w199 = s.add(QStringLiteral("W199"), QStringLiteral("甲"), kNow);
    s.edit(QStringLiteral("档案号"))->setText(QStringLiteral("W199"));
    button->click();
    QVERIFY(s.prompts.sawText(QStringLiteral("没有当前检查")));
    QVERIFY(!s.specimenWindow());

    // 王 五 in hand, 甲's number typed into the field: the window is 王 五's.
    const int w200 = s.add(QStringLiteral("W200"), QStringLiteral("王 五"), kNow);
    QVERIFY(s.form->OpenStudyForWork(w200));
    s.edit(QStringLiteral("档案号"))->setText(QStringLiteral("W199"));
    qobject_cast<QSpinBox*>(s.form->fieldForColumn(QStringLiteral("年龄")))->setValue(47);
    qobject_cast<QComboBox*>(s.form->fieldForColumn(QStringLiteral("性别")))
        ->setCurrentText(QStringLiteral("女"));
    examTypeValues().CurrentExamType = QStringLiteral("胃镜");
    button->click();
    TFormSongJianBiaoBen* specimens = s.specimenWindow();
    QVERIFY(specimens);
    QVERIFY(specimens->isModal());
    const SpecimenStudy& st = specimens->Study();
    QCOMPARE((QStringList{st.Accnu, st.Name, st.ExamType, st.Age, st.Sex}),
             (QStringList{QStringLiteral("W200"), QStringLiteral("王 五"), QStringLiteral("胃镜"),
                          QStringLiteral("47"), QStringLiteral("女")}));
    QCOMPARE(st.Exam.StudyId, w200);

    // Two specimens from the template; closing fills the record's 活检部位 as well as the row, and
    // 甲's row keeps its own.
    specimens->TemplateDoubleClick(0);
    specimens->TemplateDoubleClick(0);
    specimens->BtnSaveExit->click();
    const QString expected = QStringLiteral("胃窦 1 块 胃窦 1 块");
    QCOMPARE(s.biopsySites(QStringLiteral("W200")), expected);
    QCOMPARE(s.biopsySites(QStringLiteral("W199")), QStringLiteral("胃窦 1 块"));
    QCOMPARE(sdtest::QueryColumn(s.site.db(), QStringLiteral("SELECT 档案号 FROM 送检标本 ORDER BY id"), {},
                                 QStringLiteral("档案号")),
             (QStringList{QStringLiteral("W200"), QStringLiteral("W200")}));

    // Another examination coming into hand closes the window; what it would still write for 王 五
    // is refused with both patients named, and nothing lands in 甲's row. (The field is set back
    // first: the opening saves 王 五's record, 检查号 included.)
    s.edit(QStringLiteral("档案号"))->setText(QStringLiteral("W200"));
    button->click();
    specimens = s.specimenWindow();
    QVERIFY(specimens);
    specimens->DBGrid1->setCurrentCell(0, 1);
    specimens->DeleteRowClick();
    s.prompts.shown.clear();
    QVERIFY(s.form->OpenStudyForWork(w199));
    QTRY_VERIFY(!s.specimenWindow());
    QVERIFY(
        s.prompts.sawText(QStringLiteral("本窗口是为病人王 五（W200）打开的，当前打开的已是病人甲（W199）")));
    QCOMPARE(s.biopsySites(QStringLiteral("W199")), QStringLiteral("胃窦 1 块"));
    QCOMPARE(s.biopsySites(QStringLiteral("W200")), expected);
}

void TestMainformPathology::labTestList() {
    Station s(QStringLiteral("sqlite"));
    QVERIFY2(s.site.ok(), qPrintable(s.site.error()));
    sdtest::RecordingLauncher launcher;
    auto* box = qobject_cast<QComboBox*>(s.form->fieldForColumn(QStringLiteral("化验")));
    QVERIFY(box);
    auto items = [box] {
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            out << box->itemText(i);
        return out;
    };
    // A list brought over from the Windows stations is in the Chinese code page.
    s.pf.write(QStringLiteral("mod/化验.txt"),
               QStringEncoder("GB18030")(QStringLiteral("血常规\r\n肝功能\r\n")));
    s.form->GetHuaYan();
    QCOMPARE(items(), (QStringList{QStringLiteral("血常规"), QStringLiteral("肝功能")}));

    // Edited in the editor, then a double click on the box shows the new entries.
    s.pf.write(QStringLiteral("mod/化验.txt"),
               QStringEncoder("GB18030")(QStringLiteral("血常规\r\n凝血四项\r\n乙肝五项\r\n")));
    QLineEdit* line = box->lineEdit();
    QTest::mouseDClick(line, Qt::LeftButton);
    QCOMPARE(items(),
             (QStringList{QStringLiteral("血常规"), QStringLiteral("凝血四项"), QStringLiteral("乙肝五项")}));
    TMod_form* picker = FieldTemplateWindow();
    QVERIFY(picker && picker->isVisible());
    QVERIFY2(picker->windowTitle().contains(QStringLiteral("化验")), qPrintable(picker->windowTitle()));
    picker->close();

    // The label's double click writes the entries back in the file's own encoding and opens it.
    box->addItem(QStringLiteral("尿常规"));
    auto* label = s.form->findChild<QLabel*>(QStringLiteral("RzLabel41"));
    QVERIFY(label);
    QTest::mouseDClick(label, Qt::LeftButton);
    QCOMPARE(QStringDecoder("GB18030")(s.pf.read(QStringLiteral("mod/化验.txt"))),
             QStringLiteral("血常规\r\n凝血四项\r\n乙肝五项\r\n尿常规\r\n"));
    QCOMPARE(launcher.opened.size(), 1);
    QVERIFY(launcher.opened.first().endsWith(QStringLiteral("mod/化验.txt")));
}

void TestMainformPathology::pathologyListWindow() {
    QFETCH(QString, engine);
    Station s(engine);
    QVERIFY2(s.site.ok(), qPrintable(s.site.error()));
    s.add(QStringLiteral("L1"), QStringLiteral("甲"), QDateTime(kNow.date(), QTime(8, 0)));
    s.add(QStringLiteral("L2"), QStringLiteral("乙"), QDateTime(kNow.date(), QTime(23, 59, 45)));
    s.add(QStringLiteral("L3"), QStringLiteral("丙"), QDateTime(kNow.date(), QTime(9, 0)), 1);
    TSQD_BLForm* list = SQD_BLForm(nullptr);
    list->show();
    QTRY_VERIFY(list->isVisible());
    QCOMPARE(list->dpe->dateTime(), QDateTime(kNow.date(), QTime(23, 59, 59)));
    QCOMPARE(list->SQ_JianChaLeiXing->itemText(0), QStringLiteral("不限"));
    QCOMPARE(list->DBGrid1->topLevelItemCount(), 0); // the showing does not search
    list->BitBtn1Click();
    QCOMPARE(list->ListedRows(), 2);
    QCOMPARE(list->StatusBar1->text(), QStringLiteral("共检索到2条符合条件的记录"));
    QVERIFY(list->DBGrid1->topLevelItem(0)->text(0).contains(kNow.date().toString(Qt::ISODate)));

    // A click on a row's box writes its flag at once.
    QTreeWidgetItem* first = list->DBGrid1->topLevelItem(0)->child(0);
    first->setCheckState(1, Qt::Checked);
    QCOMPARE(s.sentFlags(),
             (QStringList{QStringLiteral("L1=1"), QStringLiteral("L2=0"), QStringLiteral("L3=1")}));

    // "全不选" on the sent ones, "全选" on the others, each searching again.
    list->Chk_YiSongJian->setChecked(true);
    list->SetAllSent(false);
    QVERIFY(!list->Chk_YiSongJian->isChecked());
    QCOMPARE(list->ListedRows(), 3);
    list->SetAllSent(true);
    QVERIFY(list->Chk_YiSongJian->isChecked());
    QCOMPARE(list->ListedRows(), 3);
    QCOMPARE(s.sentFlags(),
             (QStringList{QStringLiteral("L1=1"), QStringLiteral("L2=1"), QStringLiteral("L3=1")}));

    // A missing list template is said once, and nothing is shown.
    list->PrintList();
    QCOMPARE(s.prompts.texts().last(), QStringLiteral("病理送检.fr3 不存在!"));
    QVERIFY(!BLSQDView(nullptr)->isVisible());
    s.installTemplate(QStringLiteral("病理送检.fr3"));
    list->PrintList();
    QVERIFY(BLSQDView(nullptr)->isVisible());
    QCOMPARE(BLSQDView(nullptr)->frxReport1.prepared().pages.size(), 1);
    BLSQDView(nullptr)->close();
    list->close();
}

QTEST_MAIN(TestMainformPathology)
#include "test_mainform_pathology.moc"
