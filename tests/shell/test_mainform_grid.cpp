// Grid entry in the main window: the tables an opening shows, the record save's and "表格录入"'s
// writing of both tables, and the entry window's save bringing the main window's sheets up to date.
#include "core/examinhand.h"
#include "core/mainvalues.h"
#include "mainstation.h"
#include "reports/grid/gridfile.h"
#include "reports/grid/gridrender.h"
#include "reports/grid/gridwidget.h"
#include "shell/fullgridform.h"

#include <QAction>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QtTest>

using namespace gridsheet;

namespace {

GridSheet titled(const QString& title) {
    GridSheet s(3, 2);
    s.setText(0, 0, title);
    s.setLocked(QRect(0, 0, 2, 1), true);
    return s;
}

struct Station : sdtest::MainStation {
    explicit Station(const QString& engine) : MainStation(engine) {
        QDir().mkpath(pf.file(QStringLiteral("grid")));
        SaveXml(pf.file(QStringLiteral("grid/胃镜_Info.tab")), titled(QStringLiteral("信息模板")));
        SaveXml(pf.file(QStringLiteral("grid/胃镜_Print.tab")), titled(QStringLiteral("打印模板")));
        setGrid(true);
    }
    void setGrid(bool on) {
        scalar(QStringLiteral("UPDATE 检查类型 SET UseGrid = ? WHERE 检查类型 = '胃镜'"), {on ? 1 : 0});
    }
    int add(const QString& accnu) {
        return sdtest::AddStudy(site.db(), QStringLiteral("病人") + accnu,
                                {{QStringLiteral("档案号"), accnu},
                                 {QStringLiteral("检查类型"), QStringLiteral("胃镜")},
                                 {QStringLiteral("ImageDir"), QStringLiteral("\\2024\\03\\05\\") + accnu},
                                 {QStringLiteral("检查日期"), QDateTime(QDate(2024, 3, 5), QTime(8, 30))}});
    }
    QString folder(const QString& accnu) const { return pf.file(QStringLiteral("images/2024/03/05/") + accnu); }
    QString title(GridSheetWidget* w) const { return w->sheet().cell(0, 0).text; }
    void open(const QString& accnu) {
        if (scalar(QStringLiteral("SELECT count(*) FROM 检查信息 WHERE 档案号 = ?"), {accnu}).toInt() == 0)
            add(accnu);
        QDir().mkpath(folder(accnu));
        form->dbgrid1dbclick_Accnu(accnu);
    }
    void type(GridSheetWidget* w, int row, int column, const QString& text) {
        auto* m = w->view()->model();
        QVERIFY(m->setData(m->index(row, column), text, Qt::EditRole));
    }
};

} // namespace

class TestMainformGrid : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { sdtest::addEngineRows(); }
    void openingLoadsTableOrTemplateOrEmpties();
    void recordSaveAndGridEntryWriteBothTables();
};

void TestMainformGrid::openingLoadsTableOrTemplateOrEmpties() {
    QFETCH_GLOBAL(QString, engine);
    Station st(engine);
    QVERIFY2(st.site.ok(), qPrintable(st.site.error()));
    auto* tabs = st.form->PG_PatientInfo;
    QCOMPARE(tabs->tabText(tabs->indexOf(st.form->Ce_info)), QStringLiteral("基本信息表格"));
    QCOMPARE(tabs->tabText(tabs->indexOf(st.form->Ce_Print)), QStringLiteral("打印表格"));

    struct Case {
        const char* accnu;
        const char* infoXml;  // written into the folder before the opening; nullptr: none
        const char* printXml;
        bool templates;
        const char* info;     // what each sheet then shows; "" for an emptied sheet
        const char* print;
    };
    const Case cases[] = {
        {"W1", nullptr, nullptr, true, "信息模板", "打印模板"},
        {"W2", nullptr, "本例打印", true, "信息模板", "本例打印"},
        {"W3", "本例信息", "本例打印", true, "本例信息", "本例打印"},
        {"W4", "本例信息", nullptr, false, "本例信息", ""},
        {"W5", nullptr, nullptr, false, "", ""},
    };
    for (const Case& c : cases) {
        const QString accnu = QString::fromLatin1(c.accnu);
        QDir().mkpath(st.folder(accnu));
        if (c.infoXml)
            SaveXml(st.folder(accnu) + QStringLiteral("/ceinfo.xml"), titled(QString::fromUtf8(c.infoXml)));
        if (c.printXml)
            SaveXml(st.folder(accnu) + QStringLiteral("/CEPRINT.XML"), titled(QString::fromUtf8(c.printXml)));
        if (!c.templates)
            QDir(st.pf.file(QStringLiteral("grid"))).removeRecursively();
        st.open(accnu);
        QVERIFY2(ExamInHand().Folder().endsWith(accnu), c.accnu);
        QCOMPARE(st.title(st.form->Ce_info), QString::fromUtf8(c.info));
        QCOMPARE(st.title(st.form->Ce_Print), QString::fromUtf8(c.print));
        QVERIFY(tabs->isTabVisible(tabs->indexOf(st.form->Ce_Print)));
    }

    // A type without grid forms leaves both sheets as they were, and hides their pages.
    SaveXml(st.folder(QStringLiteral("W3")) + QStringLiteral("/ceinfo.xml"), titled(QStringLiteral("改过")));
    st.open(QStringLiteral("W3"));
    QCOMPARE(st.title(st.form->Ce_info), QStringLiteral("改过"));
    st.setGrid(false);
    st.open(QStringLiteral("W6"));
    QCOMPARE(st.title(st.form->Ce_info), QStringLiteral("改过"));
    QVERIFY(!tabs->isTabVisible(tabs->indexOf(st.form->Ce_info)));

    // A broken table: its message, an empty sheet (not the previous examination's), and the record
    // save leaves the file as it is.
    st.setGrid(true);
    QDir().mkpath(st.folder(QStringLiteral("W7")));
    st.pf.write(QStringLiteral("images/2024/03/05/W7/ceinfo.xml"), "<Report/>");
    st.prompts.shown.clear();
    st.open(QStringLiteral("W7"));
    QVERIFY(st.prompts.sawText(QStringLiteral("不是表格文件")));
    QVERIFY(st.form->Ce_info->sheet().isEmpty());
    st.form->N_sj->setPlainText(QStringLiteral("所见"));
    QVERIFY(st.form->SaveInfoExecute());
    QCOMPARE(st.pf.read(QStringLiteral("images/2024/03/05/W7/ceinfo.xml")), QByteArray("<Report/>"));
    QVERIFY(QFileInfo::exists(st.folder(QStringLiteral("W7")) + QStringLiteral("/ceprint.xml")));
}

void TestMainformGrid::recordSaveAndGridEntryWriteBothTables() {
    QFETCH_GLOBAL(QString, engine);
    Station st(engine);
    QVERIFY2(st.site.ok(), qPrintable(st.site.error()));
    st.open(QStringLiteral("W1"));
    const QString f = st.folder(QStringLiteral("W1"));
    st.type(st.form->Ce_Print, 1, 0, QStringLiteral("3.5"));
    st.form->N_sj->setPlainText(QStringLiteral("所见"));
    QVERIFY(st.form->SaveInfoExecute());
    GridSheet saved;
    QVERIFY(LoadXml(f + QStringLiteral("/ceprint.xml"), &saved));
    QCOMPARE(saved.cell(1, 0).text, QStringLiteral("3.5"));
    QVERIFY(LoadXml(f + QStringLiteral("/ceinfo.xml"), &saved));
    QCOMPARE(QImage(f + QStringLiteral("/ceprint.jpg")).size(), PictureSize(titled(QString())));
    QVERIFY(QFileInfo::exists(f + QStringLiteral("/ceinfo.jpg")));

    // "表格录入" writes both tables first, then the entry window shows the print table; its save
    // brings the main window's sheet up to date.
    st.type(st.form->Ce_Print, 1, 0, QStringLiteral("4.0"));
    QAction* entry = st.form->findChild<QAction*>(QStringLiteral("N_gridFull"));
    QVERIFY(entry);
    bool ran = false;
    QTimer::singleShot(0, [&] {
        TFullGridForm* w = st.form->FullGridForm;
        ran = w && w->isVisible();
        if (!ran)
            return;
        QCOMPARE(w->CE->sheet().cell(1, 0).text, QStringLiteral("4.0"));
        auto* m = w->CE->view()->model();
        m->setData(m->index(2, 0), QStringLiteral("5.1"), Qt::EditRole);
        w->sb_saveClick();
        w->close();
    });
    entry->trigger();
    QVERIFY(ran);
    QCOMPARE(st.form->Ce_Print->sheet().cell(2, 0).text, QStringLiteral("5.1"));
    QVERIFY(st.prompts.sawText(QStringLiteral("保存成功!")));

    // Without grid forms "表格录入" writes nothing before the window opens.
    st.setGrid(false);
    st.open(QStringLiteral("W2"));
    const QString g = st.folder(QStringLiteral("W2"));
    ran = false;
    QTimer::singleShot(0, [&] {
        ran = st.form->FullGridForm->isVisible();
        st.form->FullGridForm->close();
    });
    entry->trigger();
    QVERIFY(ran);
    for (const char* name : {"ceinfo.xml", "ceinfo.jpg", "ceprint.xml", "ceprint.jpg"})
        QVERIFY2(!QFileInfo::exists(g + QLatin1Char('/') + QLatin1String(name)), name);
}

QTEST_MAIN(TestMainformGrid)
#include "test_mainform_grid.moc"
