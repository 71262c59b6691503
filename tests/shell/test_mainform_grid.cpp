// Grid entry in the main window: the tables an opening shows, the record save's and "表格录入"'s
// writing of both tables, and the entry window's save bringing the main window's sheets up to date.
// The sheets belong to the examination they were loaded for: never saved into another one, also not
// during an opening or after the type menu or the type's grid switch changed; and the type menu
// leaves the examination's own type and tables.
#include "core/examinhand.h"
#include "core/mainvalues.h"
#include "mainstation.h"
#include "reports/grid/gridfile.h"
#include "reports/grid/gridrender.h"
#include "reports/grid/gridwidget.h"
#include "reports/grid/gridentryform.h"

#include <QAction>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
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
    // A file service download that lasts until release() (the opening by number waits for it).
    void slowDownloads() {
        pf.write(QStringLiteral("Ferrylink/Ferrylink"),
                 QStringLiteral("#!/bin/sh\nwhile [ ! -f '%1' ]; do sleep 0.02; done\n").arg(releaseFile()).toUtf8());
        QFile::setPermissions(pf.file(QStringLiteral("Ferrylink/Ferrylink")), QFile::ReadOwner | QFile::ExeOwner);
    }
    QString releaseFile() const { return pf.file(QStringLiteral("download.release")); }
    void release() { pf.write(QStringLiteral("download.release"), "1"); }
    QStringList gridFiles(const QString& accnu) const {
        QStringList out;
        for (const char* name : {"ceinfo.xml", "ceinfo.jpg", "ceprint.xml", "ceprint.jpg"})
            if (QFileInfo::exists(folder(accnu) + QLatin1Char('/') + QLatin1String(name)))
                out << QLatin1String(name);
        return out;
    }
    QString storedType(const QString& accnu) {
        return scalar(QStringLiteral("SELECT 检查类型 FROM 检查信息 WHERE 档案号 = ?"), {accnu}).toString().trimmed();
    }
    void chooseType(const QString& type) {
        if (form->Menu_JianCha->actions().isEmpty())
            form->BuildExamTypeMenu(examTypeValues().CurrentExamType);
        for (QAction* a : form->Menu_JianCha->actions())
            if (a->text() == type)
                a->trigger();
        QCOMPARE(examTypeValues().CurrentExamType, type);
    }
};

} // namespace

class TestMainformGrid : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { sdtest::addEngineRows(); }
    void openingLoadsTableOrTemplateOrEmpties();
    void recordSaveAndGridEntryWriteBothTables();
    void sheetsAreSavedOnlyForTheirExamination();
    void typeMenuKeepsTheExaminationsTypeAndTables();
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

    // A type without grid forms empties both sheets (the earlier examination's tables are not this
    // one's), and hides their pages.
    SaveXml(st.folder(QStringLiteral("W3")) + QStringLiteral("/ceinfo.xml"), titled(QStringLiteral("改过")));
    st.open(QStringLiteral("W3"));
    QCOMPARE(st.title(st.form->Ce_info), QStringLiteral("改过"));
    QCOMPARE(st.form->GridSheetsStudy().Accession, QStringLiteral("W3"));
    st.setGrid(false);
    st.open(QStringLiteral("W6"));
    QVERIFY(st.form->Ce_info->sheet().isEmpty());
    QVERIFY(st.form->Ce_Print->sheet().isEmpty());
    QVERIFY(st.form->GridSheetsStudy().IsEmpty());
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

void TestMainformGrid::sheetsAreSavedOnlyForTheirExamination() {
    QFETCH_GLOBAL(QString, engine);
    Station st(engine);
    QVERIFY2(st.site.ok(), qPrintable(st.site.error()));
    st.slowDownloads();
    st.add(QStringLiteral("W2"));
    QDir().mkpath(st.folder(QStringLiteral("W2")));
    st.open(QStringLiteral("W1"));
    st.release();
    QTRY_VERIFY(!st.form->StudyOpeningBusy());
    QFile::remove(st.releaseFile());
    st.type(st.form->Ce_Print, 1, 0, QStringLiteral("甲的数据"));
    QAction* entry = st.form->findChild<QAction*>(QStringLiteral("N_gridFull"));

    // "表格录入" while 乙 is being opened by number: refused, nothing lands in 乙's folder, the
    // entry window does not open.
    st.form->dbgrid1dbclick_Accnu(QStringLiteral("W2"));
    QVERIFY(st.form->StudyOpeningBusy());
    QCOMPARE(ExamInHand().Held().Accession, QStringLiteral("W2"));
    st.prompts.shown.clear();
    entry->trigger();
    QVERIFY(st.prompts.sawText(kOpeningBusyText));
    QVERIFY(!st.form->FullGridForm || !st.form->FullGridForm->isVisible());
    QCOMPARE(st.gridFiles(QStringLiteral("W2")), QStringList());
    st.release();
    QTRY_VERIFY(!st.form->StudyOpeningBusy());
    // 乙 opens with its own (template) tables, not 甲's.
    QCOMPARE(st.form->GridSheetsStudy().Accession, QStringLiteral("W2"));
    QCOMPARE(st.form->Ce_Print->sheet().cell(1, 0).text, QString());

    // A type whose grid forms were switched off and on again: the examination opened meanwhile
    // has empty sheets that belong to nobody, and its save writes no tables.
    st.setGrid(false);
    st.open(QStringLiteral("W3"));
    st.release();
    QTRY_VERIFY(!st.form->StudyOpeningBusy());
    st.setGrid(true);
    examTypeValues().TypeUsesGrid = true;
    st.form->N_sj->setPlainText(QStringLiteral("所见"));
    QVERIFY(st.form->SaveInfoExecute());
    QCOMPARE(st.gridFiles(QStringLiteral("W3")), QStringList());
    st.prompts.shown.clear();
    entry->trigger();
    QVERIFY(st.prompts.sawText(QStringLiteral("表格不是当前病例的表格")));
    QCOMPARE(st.gridFiles(QStringLiteral("W3")), QStringList());
}

void TestMainformGrid::typeMenuKeepsTheExaminationsTypeAndTables() {
    QFETCH_GLOBAL(QString, engine);
    Station st(engine);
    QVERIFY2(st.site.ok(), qPrintable(st.site.error()));
    auto* typeField = qobject_cast<QLineEdit*>(st.form->fieldForColumn(QStringLiteral("检查类型")));
    QVERIFY(typeField);

    // Without an examination in hand the menu sets the type of the next registration, the field too.
    st.chooseType(QStringLiteral("肠镜"));
    QCOMPARE(typeField->text(), QStringLiteral("肠镜"));
    QVERIFY(!examTypeValues().TypeUsesGrid);

    // A 胃镜 grid examination keeps its type and its tables through a switch to 肠镜 (no grid forms).
    st.open(QStringLiteral("W1"));
    QCOMPARE(typeField->text(), QStringLiteral("胃镜"));
    QVERIFY(examTypeValues().TypeUsesGrid);
    st.chooseType(QStringLiteral("肠镜"));
    QCOMPARE(typeField->text(), QStringLiteral("胃镜"));
    QVERIFY(examTypeValues().TypeUsesGrid);
    auto* tabs = st.form->PG_PatientInfo;
    QVERIFY(tabs->isTabVisible(tabs->indexOf(st.form->Ce_Print)));
    st.type(st.form->Ce_Print, 1, 0, QStringLiteral("7.2"));
    st.form->N_sj->setPlainText(QStringLiteral("所见"));
    QVERIFY(st.form->SaveInfoExecute());
    QCOMPARE(st.storedType(QStringLiteral("W1")), QStringLiteral("胃镜"));
    GridSheet saved;
    QVERIFY(LoadXml(st.folder(QStringLiteral("W1")) + QStringLiteral("/ceprint.xml"), &saved));
    QCOMPARE(saved.cell(1, 0).text, QStringLiteral("7.2"));

    // A 肠镜 examination (no grid forms) stays 肠镜 through a switch to 胃镜 (grid forms), and gets
    // no tables.
    sdtest::AddStudy(st.site.db(), QStringLiteral("病人C1"),
                     {{QStringLiteral("档案号"), QStringLiteral("C1")},
                      {QStringLiteral("检查类型"), QStringLiteral("肠镜")},
                      {QStringLiteral("ImageDir"), QStringLiteral("\\2024\\03\\05\\C1")},
                      {QStringLiteral("检查日期"), QDateTime(QDate(2024, 3, 5), QTime(9, 0))}});
    st.open(QStringLiteral("C1"));
    QVERIFY(!examTypeValues().TypeUsesGrid);
    st.chooseType(QStringLiteral("胃镜"));
    QCOMPARE(typeField->text(), QStringLiteral("肠镜"));
    st.form->N_sj->setPlainText(QStringLiteral("肠镜所见"));
    QVERIFY(st.form->SaveInfoExecute());
    QCOMPARE(st.storedType(QStringLiteral("C1")), QStringLiteral("肠镜"));
    QCOMPARE(st.gridFiles(QStringLiteral("C1")), QStringList());
}

QTEST_MAIN(TestMainformGrid)
#include "test_mainform_grid.moc"
