// The main window's record: the template tree and the memos, opening an examination into the
// fields, the save through the window, and a failed save that keeps what was typed.
#include "core/db/schema.h"
#include "core/dm.h"
#include "core/examinhand.h"
#include "core/mainvalues.h"
#include "core/rights.h"
#include "dbfixture.h"
#include "mainformpeers.h"
#include "mainstation.h"
#include "core/daylog.h"
#include "core/reporthost.h"
#include "patients/patientform.h"
#include "patients/studyopen.h"
#include "platform/processes.h"
#include "platform/windowraise.h"
#include "capture/imagestrip.h"
#include "shell/mainwindow/mainform.h"
#include "shell/mainwindow/mainpeers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QToolBar>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

namespace {

int addStudy(QSqlDatabase db, const QString& accnu, const QString& room, int write) {
    return sdtest::AddStudy(db, QStringLiteral("病人") + accnu,
                            {{QStringLiteral("档案号"), accnu},
                             {QStringLiteral("检查类型"), QStringLiteral("胃镜")},
                             {QStringLiteral("LastEditRoom"), room},
                             {QStringLiteral("WeriteReportStatus"), write},
                             {QStringLiteral("ImageDir"), QStringLiteral("\\2024\\03\\05\\") + accnu},
                             {QStringLiteral("检查日期"), QDateTime(QDate(2024, 3, 5), QTime(8, 30))}});
}

struct Station : sdtest::MainStation {
    using MainStation::MainStation;
    template <class T> T* find(const char* name) { return form->findChild<T*>(QString::fromUtf8(name)); }
    sdtest::RecordingLauncher launcher;
};

QTreeWidgetItem* child(QTreeWidgetItem* parent, const QString& text) {
    for (int i = 0; i < parent->childCount(); ++i)
        if (parent->child(i)->text(0) == text)
            return parent->child(i);
    return nullptr;
}

} // namespace

class TestMainformRecord : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void templateTreeFillsTheMemos();
    void deletingANewChildKeepsTheTree();
    void openEditAndSave_data() { sdtest::addEngineRows(); }
    void openEditAndSave();
    void failedSaveKeepsTheText();
    void correctionFormOpensOnTheShownPatient_data() { sdtest::addEngineRows(); }
    void correctionFormOpensOnTheShownPatient();
    void refusedOpeningAfterRegistrationLoadsNothing_data() { sdtest::addEngineRows(); }
    void refusedOpeningAfterRegistrationLoadsNothing();
    void printStoresTheDefaultRequisition_data() { sdtest::addEngineRows(); }
    void printStoresTheDefaultRequisition();
    void historyViewerStartsOnceWithThePatientInHand();
};

void TestMainformRecord::templateTreeFillsTheMemos() {
    Station st(QStringLiteral("sqlite"));
    QVERIFY2(st.site.ok(), qPrintable(st.site.error()));
    st.form->ReLoadMtreeMOdeClick();
    auto* tree = st.find<QTreeWidget>("Mtree");
    QCOMPARE(tree->topLevelItemCount(), 3); // the seeded branches below the type's root
    QTreeWidgetItem* stomach = tree->topLevelItem(1);
    QCOMPARE(stomach->text(0), QStringLiteral("胃"));
    tree->setCurrentItem(stomach); // loads one level below the selection
    auto* list = st.find<QListWidget>("MtreeList");
    QCOMPARE(list->count(), 3);
    QTreeWidgetItem* gastritis = child(stomach, QStringLiteral("慢性浅表性胃炎"));
    QVERIFY(gastritis);

    st.form->EnableEditing(true);
    st.form->N_sj->setPlainText(QStringLiteral("已有所见"));
    tree->setCurrentItem(gastritis);
    emit tree->itemDoubleClicked(gastritis, 0);
    QVERIFY(st.form->N_sj->toPlainText().startsWith(QStringLiteral("胃底黏液湖清")));
    QCOMPARE(st.form->N_zd->toPlainText(), QStringLiteral("慢性浅表性胃炎"));
    QCOMPARE(st.find<QLineEdit>("Edt_HLmodTitle")->text(), QStringLiteral("慢性浅表性胃炎"));

    // Append mode keeps the text and adds the template without a separator; the box is remembered.
    st.find<QCheckBox>("Check_ModAdd")->click();
    QVERIFY(st.pf.read(QStringLiteral("VQset.ini")).contains("Modadds=1"));
    emit tree->itemDoubleClicked(gastritis, 0);
    QCOMPARE(st.form->N_zd->toPlainText(), QStringLiteral("慢性浅表性胃炎慢性浅表性胃炎"));

    // "修改" over a save another room made since the node was read is refused with that room's
    // text; the memos keep the report, and a second "修改" writes them, knowing.
    const int node = gastritis->data(0, Qt::UserRole + 1).toInt();
    QVERIFY(
        QSqlQuery(st.site.db())
            .exec(QStringLiteral(
                      "UPDATE 模板 SET 内容B = '二室的诊断', RowVersion = RowVersion + 1 WHERE modid = %1")
                      .arg(node)));
    st.prompts.shown.clear();
    st.find<QPushButton>("Sb_HLEditMOd")->click();
    QVERIFY2(st.prompts.sawText(QStringLiteral("二室的诊断")), qPrintable(st.prompts.texts().join('|')));
    QCOMPARE(st.scalar(QStringLiteral("SELECT 内容B FROM 模板 WHERE modid = %1").arg(node)).toString(),
             QStringLiteral("二室的诊断"));
    QCOMPARE(st.form->N_zd->toPlainText(), QStringLiteral("慢性浅表性胃炎慢性浅表性胃炎"));
    st.find<QPushButton>("Sb_HLEditMOd")->click();
    QCOMPARE(st.scalar(QStringLiteral("SELECT 内容B FROM 模板 WHERE modid = %1").arg(node)).toString(),
             QStringLiteral("慢性浅表性胃炎慢性浅表性胃炎"));

    // A node with children is not deleted.
    tree->setCurrentItem(stomach);
    st.find<QPushButton>("SB_HLDelMOd")->click();
    QVERIFY(st.prompts.sawText(QStringLiteral("当前结点下还有子结点，请先删除子结点？")));
    QCOMPARE(st.scalar(QStringLiteral("SELECT count(*) FROM 模板 WHERE 名称 = '胃'")).toInt(), 1);
}

// The node just added below a new sibling is deleted: the tree selects its parent while the item
// goes, and that selection must not reload (and free) the children being removed.
void TestMainformRecord::deletingANewChildKeepsTheTree() {
    Station st(QStringLiteral("sqlite"));
    QVERIFY2(st.site.ok(), qPrintable(st.site.error()));
    st.form->ReLoadMtreeMOdeClick();
    auto* tree = st.find<QTreeWidget>("Mtree");
    QTreeWidgetItem* stomach = tree->topLevelItem(1);
    tree->setCurrentItem(stomach);
    QTreeWidgetItem* ulcer = child(stomach, QStringLiteral("胃溃疡"));
    QVERIFY(ulcer);
    tree->setCurrentItem(ulcer);
    st.form->N_sj->setPlainText(QStringLiteral("未保存的所见"));
    st.find<QLineEdit>("Edt_HLmodTitle")->setText(QStringLiteral("新模板"));
    st.find<QPushButton>("sb_HLAddRoot")->click();
    QTreeWidgetItem* added = tree->currentItem();
    QCOMPARE(added->parent(), stomach);
    st.find<QPushButton>("SB_HLAddSub")->click();
    QCOMPARE(tree->currentItem()->parent(), added);

    st.prompts.buttonAnswers = {QMessageBox::Yes};
    st.find<QPushButton>("SB_HLDelMOd")->click();
    QCOMPARE(added->childCount(), 0);
    QCOMPARE(st.scalar(QStringLiteral("SELECT count(*) FROM 模板 WHERE 名称 = '新模板'")).toInt(), 1);
    // The parent that became current lists what is left below it; the report text stays.
    QCOMPARE(tree->currentItem(), added);
    QCOMPARE(st.find<QListWidget>("MtreeList")->count(), 0);
    QCOMPARE(st.form->N_sj->toPlainText(), QStringLiteral("未保存的所见"));

    // The sibling itself, now a leaf, goes too; 胃 lists its three seeded children again.
    st.prompts.buttonAnswers = {QMessageBox::Yes};
    st.find<QPushButton>("SB_HLDelMOd")->click();
    QCOMPARE(stomach->childCount(), 3);
    QCOMPARE(st.scalar(QStringLiteral("SELECT count(*) FROM 模板 WHERE 名称 = '新模板'")).toInt(), 0);
}

void TestMainformRecord::openEditAndSave() {
    QFETCH(QString, engine);
    Station st(engine);
    QVERIFY2(st.site.ok(), qPrintable(st.site.error()));
    addStudy(st.site.db(), QStringLiteral("W7"), QStringLiteral("胃镜一室"), 0);
    addStudy(st.site.db(), QStringLiteral("W8"), QStringLiteral("胃镜二室"), 1);

    // Another room writes W8: refused, nothing opened.
    st.form->dbgrid1dbclick_Accnu(QStringLiteral("W8"));
    QVERIFY(st.prompts.sawText(QStringLiteral("要打开的病人正在被胃镜二室编辑,无法打开!")));
    QVERIFY(!EditAllowed());

    // No Ferrylink in this program folder: the opening completes at once.
    st.form->dbgrid1dbclick_Accnu(QStringLiteral("W7"));
    QVERIFY(EditAllowed());
    QCOMPARE(qobject_cast<QLineEdit*>(st.form->fieldForColumn(QStringLiteral("档案号")))->text(),
             QStringLiteral("W7"));
    QCOMPARE(qobject_cast<QLineEdit*>(st.form->fieldForColumn(QStringLiteral("姓名")))->text(),
             QStringLiteral("病人W7"));
    QVERIFY(!st.form->SaveInfo->isEnabled());
    QCOMPARE(st.find<QTreeWidget>("Mtree")->topLevelItemCount(), 3);

    // "系统>保存病人" and the toolbar's "保存病人" are one action: both off while nothing changed, both
    // on after an edit, and the menu's item saves and turns both off again.
    QAction* menuItem = nullptr;
    for (QAction* a : st.find<QMenu>("Menu_System")->actions())
        if (a->text() == QStringLiteral("保存病人"))
            menuItem = a;
    QVERIFY(menuItem);
    QWidget* button = st.find<QToolBar>("MainToolBar")->widgetForAction(menuItem);
    QVERIFY(button);
    QVERIFY(!menuItem->isEnabled() && !button->isEnabled());
    st.form->N_sj->setPlainText(QStringLiteral("胃窦黏膜充血。"));
    st.form->N_zd->setPlainText(QStringLiteral("慢性胃炎"));
    QVERIFY(menuItem->isEnabled() && button->isEnabled());
    // Saved from the full view of the stills: the editing view and the strip's row come back, so
    // the tiles (and every later still) show in the row.
    QAction* picFull = st.form->findChild<QAction*>(QStringLiteral("VIewPicFull"));
    picFull->trigger();
    QVERIFY(!st.form->ImageStrip->StripInOneRow);
    menuItem->trigger();
    QVERIFY(!menuItem->isEnabled() && !button->isEnabled());
    QVERIFY(!picFull->isChecked());
    QVERIFY(st.form->ImageStrip->StripInOneRow);
    QCOMPARE(st.scalar(QStringLiteral("SELECT 内镜所见 FROM 检查信息 WHERE 档案号 = 'W7'")).toString(),
             QStringLiteral("胃窦黏膜充血。"));
    QCOMPARE(st.scalar(QStringLiteral("SELECT 镜下诊断 FROM 检查信息 WHERE 档案号 = 'W7'")).toString(),
             QStringLiteral("慢性胃炎"));
    // The registration time of 检查日期 survives the date-only picker.
    QCOMPARE(DateTimeFromDb(st.scalar(QStringLiteral("SELECT 检查日期 FROM 检查信息 WHERE 档案号 = 'W7'"))),
             QDateTime(QDate(2024, 3, 5), QTime(8, 30)));
    QCOMPARE(st.scalar(QStringLiteral("SELECT 姓名 FROM 病人信息 p JOIN 检查信息 s ON s.pid = p.pid WHERE "
                                      "s.档案号 = 'W7'"))
                 .toString(),
             QStringLiteral("病人W7"));

    // A double click on the findings label or the item codes' label marks the report done.
    for (const char* label : {"Lbl_JianChaSuoJian", "Lbl_ItemCodes"}) {
        QVERIFY(WriteStudyColumns(st.site.db(), InHandClaim(ExamInHand().StudyId(), mainSettings().ThisRoomName),
                                  {QStringLiteral("ReportState")}, {0}));
        st.prompts.shown.clear();
        QTest::mouseDClick(st.find<QLabel>(label), Qt::LeftButton);
        QCOMPARE(st.scalar(QStringLiteral("SELECT ReportState FROM 检查信息 WHERE 档案号 = 'W7'")).toInt(), 1);
        QVERIFY(st.prompts.sawText(QStringLiteral("ok")));
    }
}

void TestMainformRecord::failedSaveKeepsTheText() {
    Station st(QStringLiteral("sqlite"));
    QVERIFY2(st.site.ok(), qPrintable(st.site.error()));
    addStudy(st.site.db(), QStringLiteral("W7"), QStringLiteral("胃镜一室"), 0);
    st.form->dbgrid1dbclick_Accnu(QStringLiteral("W7"));
    st.form->N_sj->setPlainText(QStringLiteral("写好的所见"));
    QVERIFY(QSqlQuery(st.site.db()).exec(QStringLiteral("DROP TABLE 检查日志")));
    QVERIFY(!st.form->SaveInfoExecute());
    QVERIFY(st.prompts.sawText(QStringLiteral("保存病人资料失败")));
    QVERIFY(st.form->SaveInfo->isEnabled());
    QCOMPARE(st.form->N_sj->toPlainText(), QStringLiteral("写好的所见"));
    QVERIFY(st.scalar(QStringLiteral("SELECT 内镜所见 FROM 检查信息")).isNull());

    // Without the edit-allowed flag the save is refused with its own text.
    ClearEditAllowed();
    QVERIFY(!st.form->SaveInfoExecute());
    QVERIFY(st.prompts.sawText(QStringLiteral("当前病例不充许修改")));
}

void TestMainformRecord::correctionFormOpensOnTheShownPatient() {
    QFETCH(QString, engine);
    Station st(engine);
    QVERIFY2(st.site.ok(), qPrintable(st.site.error()));
    addStudy(st.site.db(), QStringLiteral("W7"), QStringLiteral("胃镜一室"), 0);
    // Nothing open: no form.
    st.form->FixPatientExecute();
    auto* pf = st.form->findChild<TPatientForm*>();
    QVERIFY(!pf || !pf->isVisible());

    st.form->dbgrid1dbclick_Accnu(QStringLiteral("W7"));
    QVERIFY(EditAllowed());
    st.form->PatientForm()->PermittedTypes = {QStringLiteral("胃镜")}; // the workstation's types
    st.form->FixPatientExecute();
    pf = st.form->findChild<TPatientForm*>();
    QVERIFY(pf && pf->isVisible());
    QCOMPARE(pf->Tag(), 1);
    QCOMPARE(pf->windowTitle(), QStringLiteral("修改病人资料"));
    auto* name = pf->findChild<QLineEdit*>(QStringLiteral("nameedt"));
    QCOMPARE(name->text(), QStringLiteral("病人W7"));
    name->setText(QStringLiteral("病人W7更正"));
    pf->findChild<QComboBox*>(QStringLiteral("SheBeiXH_edt"))->setEditText(QStringLiteral("电子胃镜一号"));
    pf->findChild<QPushButton*>(QStringLiteral("RzBitBtn1"))->click();
    QCOMPARE(st.scalar(QStringLiteral("SELECT p.姓名 FROM 病人信息 p JOIN 检查信息 s ON s.pid = p.pid WHERE "
                                      "s.档案号 = 'W7'"))
                 .toString(),
             QStringLiteral("病人W7更正"));
    QCOMPARE(st.scalar(QStringLiteral("SELECT count(*) FROM 检查信息")).toInt(), 1);
    // The correction moved the row on and the hand followed: the window's own save still passes.
    QCOMPARE(ExamInHand().Held().Version, st.scalar(QStringLiteral("SELECT RowVersion FROM 检查信息")).toLongLong());
    st.form->N_sj->setPlainText(QStringLiteral("所见"));
    QVERIFY(st.form->SaveInfoExecute());

    // Another room takes the examination and saves it; a second correction here is refused: the form
    // stays open with what was typed, and neither the patient nor the examination row is written.
    QVERIFY(QSqlQuery(st.site.db())
                .exec(QStringLiteral("UPDATE 检查信息 SET LastEditRoom = '胃镜二室', WeriteReportStatus = 1, "
                                     "RowVersion = RowVersion + 1, 临床诊断 = '别室诊断'")));
    st.prompts.shown.clear();
    st.form->FixPatientExecute();
    QVERIFY(pf->isVisible());
    name->setText(QStringLiteral("本室又改"));
    pf->findChild<QPushButton*>(QStringLiteral("RzBitBtn1"))->click();
    QVERIFY2(st.prompts.sawText(StaleSaveText(QStringLiteral("胃镜二室"))), qPrintable(st.prompts.texts().join('|')));
    QVERIFY(pf->isVisible());
    QCOMPARE(name->text(), QStringLiteral("本室又改"));
    QCOMPARE(st.scalar(QStringLiteral("SELECT p.姓名 FROM 病人信息 p JOIN 检查信息 s ON s.pid = p.pid")).toString(),
             QStringLiteral("病人W7更正"));
    QCOMPARE(st.scalar(QStringLiteral("SELECT 临床诊断 FROM 检查信息")).toString(), QStringLiteral("别室诊断"));
    QCOMPARE(st.scalar(QStringLiteral("SELECT LastEditRoom FROM 检查信息")).toString(), QStringLiteral("胃镜二室"));
}

namespace {

// Another room takes every examination registered after `after` the moment its registration is
// written (as a second room opening it from its day list between the save and this room's
// opening would).
bool anotherRoomTakesNewRows(QSqlDatabase db, const QString& engine, int after) {
    QSqlQuery q(db);
    const QString take = QStringLiteral("UPDATE 检查信息 SET LastEditRoom = '胃镜二室', WeriteReportStatus = 1 "
                                        "WHERE StudyId = NEW.StudyId");
    if (engine == QStringLiteral("sqlite"))
        return q.exec(QStringLiteral("CREATE TRIGGER other_room_takes AFTER UPDATE OF LastEditDate ON 检查信息 "
                                     "WHEN NEW.StudyId > %1 BEGIN %2; END")
                          .arg(after)
                          .arg(take));
    return q.exec(QStringLiteral("CREATE FUNCTION other_room_takes() RETURNS trigger LANGUAGE plpgsql AS $$ "
                                 "BEGIN %1; RETURN NULL; END $$")
                      .arg(take)) &&
           q.exec(QStringLiteral("CREATE TRIGGER other_room_takes AFTER UPDATE OF LastEditDate ON 检查信息 "
                                 "FOR EACH ROW WHEN (NEW.StudyId > %1) EXECUTE FUNCTION other_room_takes()")
                      .arg(after));
}

} // namespace

// The new examination is registered, but another room holds it before this room's opening: the
// opening is refused, and the window keeps the examination it holds; the new record is not loaded.
void TestMainformRecord::refusedOpeningAfterRegistrationLoadsNothing() {
    QFETCH(QString, engine);
    Station st(engine);
    QVERIFY2(st.site.ok(), qPrintable(st.site.error()));
    const int w7 = addStudy(st.site.db(), QStringLiteral("W7"), QStringLiteral("胃镜一室"), 0);
    st.form->dbgrid1dbclick_Accnu(QStringLiteral("W7"));
    QVERIFY(ExamInHand().Holds(w7));
    QVERIFY(anotherRoomTakesNewRows(st.site.db(), engine, w7));

    TPatientForm* pf = st.form->PatientForm();
    pf->PermittedTypes = {QStringLiteral("胃镜")};
    pf->ShowForm(0);
    pf->findChild<QLineEdit*>(QStringLiteral("nameedt"))->setText(QStringLiteral("新病人"));
    pf->findChild<QComboBox*>(QStringLiteral("SheBeiXH_edt"))->setEditText(QStringLiteral("电子胃镜一号"));
    pf->findChild<QPushButton*>(QStringLiteral("RzBitBtn1"))->click();

    QVERIFY2(st.prompts.sawText(QStringLiteral("要打开的病人正在被胃镜二室编辑,无法打开!")),
             qPrintable(st.prompts.texts().join('|')));
    QCOMPARE(st.scalar(QStringLiteral("SELECT count(*) FROM 检查信息")).toInt(), 2);
    QVERIFY(!pf->isVisible());
    QVERIFY(ExamInHand().Holds(w7));
    QCOMPARE(dm->PatiengQry.AsInteger(QStringLiteral("StudyID")), w7);
    QCOMPARE(qobject_cast<QLineEdit*>(st.form->fieldForColumn(QStringLiteral("姓名")))->text(),
             QStringLiteral("病人W7"));
    // Nothing was written to the other room's examination from here after the registration.
    const QString added = st.scalar(QStringLiteral("SELECT 档案号 FROM 检查信息 WHERE StudyId > ?"), {w7}).toString();
    QCOMPARE(sdtest::StudyMarks(st.site.db(), added), QStringLiteral("01 胃镜二室"));
    QVERIFY(st.scalar(QStringLiteral("SELECT 病人来源 FROM 检查信息 WHERE StudyId > ?"), {w7}).toString().isEmpty());
    // The window's save goes to the examination it holds.
    st.form->N_sj->setPlainText(QStringLiteral("本室所见"));
    QVERIFY(st.form->SaveInfoExecute());
    QCOMPARE(st.scalar(QStringLiteral("SELECT 内镜所见 FROM 检查信息 WHERE StudyId = ?"), {w7}).toString(),
             QStringLiteral("本室所见"));
}

void TestMainformRecord::printStoresTheDefaultRequisition() {
    QFETCH(QString, engine);
    Station st(engine);
    QVERIFY2(st.site.ok(), qPrintable(st.site.error()));
    addStudy(st.site.db(), QStringLiteral("W7"), QStringLiteral("胃镜一室"), 0);
    st.form->dbgrid1dbclick_Accnu(QStringLiteral("W7"));
    QVERIFY(EditAllowed());
    // Another number typed into the editable 检查号 field: the items are still the examination's.
    qobject_cast<QLineEdit*>(st.form->fieldForColumn(QStringLiteral("档案号")))->setText(QStringLiteral("W1"));
    // The print job's steps 1 and 3, as it calls them on an examination without HisItemId.
    QVERIFY(reportHost().EnsureDefaultRequisition(nullptr));
    reportHost().ReportRequisitionStatus(QStringLiteral("W7"), QStringLiteral("1"));

    const QString hisPid = st.scalar(QStringLiteral("SELECT His_pid FROM 检查信息 WHERE 档案号 = 'W7'")).toString();
    const QString sqd = st.scalar(QStringLiteral("SELECT hbSQDid FROM 检查信息 WHERE 档案号 = 'W7'")).toString();
    QVERIFY(hisPid.startsWith(QStringLiteral("Empty")));
    QVERIFY(sqd.startsWith(QStringLiteral("Hp")));
    QCOMPARE(qobject_cast<QLineEdit*>(st.form->fieldForColumn(QStringLiteral("His_pid")))->text(), hisPid);
    QCOMPARE(st.scalar(QStringLiteral("SELECT itemid FROM Inteface_item WHERE hbSQDid = ? AND studyid = ? AND "
                                      "accnu = 'W7'"),
                       {sqd, hisPid})
                 .toString(),
             QStringLiteral("999999"));
    QFile log(DayLogFileName());
    QVERIFY(log.open(QIODevice::ReadOnly));
    // The status of its placeholder item goes to the image service (none listens here: logged).
    const QString logged = QString::fromUtf8(log.readAll());
    QVERIFY(logged.contains(QStringLiteral("查询费用未确认的记录SQL:")));
    QVERIFY(logged.contains(QStringLiteral("Call_WebServicesReturnReportState_MudpSendMessage:WB^FUNTAG:1^")));
    QVERIFY(logged.contains(QStringLiteral("Kestrel未收到")));

    // Another room took the examination meanwhile: nothing is stored under its numbers.
    QSqlQuery q(st.site.db());
    QVERIFY(q.exec(QStringLiteral("UPDATE 检查信息 SET LastEditRoom = '胃镜二室', WeriteReportStatus = 1, "
                                  "His_pid = '', hbSQDid = ''")));
    qobject_cast<QLineEdit*>(st.form->fieldForColumn(QStringLiteral("His_pid")))->clear();
    QString refused;
    QVERIFY(!reportHost().EnsureDefaultRequisition(&refused));
    QCOMPARE(refused, StaleSaveText(QStringLiteral("胃镜二室")));
    QCOMPARE(st.scalar(QStringLiteral("SELECT His_pid FROM 检查信息")).toString(), QString());
    QCOMPARE(st.scalar(QStringLiteral("SELECT count(*) FROM Inteface_item")).toInt(), 1);
}

namespace {

// The process list as the test sets it; ended processes leave it.
struct FakeProcesses : sd::ProcessTable {
    FakeProcesses() { sd::setProcessTable(this); }
    ~FakeProcesses() override { sd::setProcessTable(nullptr); }
    QList<sd::ProcessEntry> running;
    QList<pid_t> ended;
    QList<sd::ProcessEntry> list() override { return running; }
    int end(const QList<pid_t>& pids) override {
        ended << pids;
        running.removeIf([&](const sd::ProcessEntry& e) { return pids.contains(e.pid); });
        return int(pids.size());
    }
};

} // namespace

void TestMainformRecord::historyViewerStartsOnceWithThePatientInHand() {
    Station st(QStringLiteral("sqlite"));
    QVERIFY2(st.site.ok(), qPrintable(st.site.error()));
    FakeProcesses procs;
    QStringList raised;
    sd::setWindowRaiser([&](const QString& t) {
        raised << t;
        return true;
    });
    sdtest::AddStudy(st.site.db(), QStringLiteral("欧阳 小明"),
                     {{QStringLiteral("档案号"), QStringLiteral("W7")},
                      {QStringLiteral("检查类型"), QStringLiteral("胃镜")},
                      {QStringLiteral("LastEditRoom"), QStringLiteral("胃镜一室")},
                      {QStringLiteral("ImageDir"), QStringLiteral("\\2024\\03\\05\\W7")}});
    QVERIFY(QSqlQuery(st.site.db()).exec(QStringLiteral("UPDATE 病人信息 SET 性别 = '女'")));
    st.form->dbgrid1dbclick_Accnu(QStringLiteral("W7"));
    // The viewer gets the patient as the examination keeps him, not a sex picked and not saved.
    qobject_cast<QComboBox*>(st.form->fieldForColumn(QStringLiteral("性别")))
        ->setCurrentText(QStringLiteral("男"));

    // No viewer in the program folder: nothing.
    st.form->TB_HistoryClick();
    QVERIFY(st.launcher.started.isEmpty());

    st.pf.write(QStringLiteral("bramley"), "#!/bin/sh\n");
    QFile::setPermissions(st.pf.file(QStringLiteral("bramley")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    st.form->TB_HistoryClick();
    QCOMPARE(st.launcher.started.size(), 1);
    QCOMPARE(QFileInfo(st.launcher.started[0].program).fileName(), QStringLiteral("bramley"));
    QCOMPARE(st.launcher.started[0].args, QStringList({QStringLiteral("\\欧阳 小明"), QStringLiteral("\\女")}));
    QVERIFY(raised.isEmpty());

    // Running (any case of the name): its helper ends and its window is raised, no second copy.
    procs.running = {{101, QStringLiteral("/opt/x/BRAMLEY")}, {102, QStringLiteral("/opt/x/pbramley")},
                     {103, QStringLiteral("/opt/x/other")}};
    st.form->TB_HistoryClick();
    QCOMPARE(st.launcher.started.size(), 1);
    QCOMPARE(procs.ended, QList<pid_t>({102}));
    QCOMPARE(raised, QStringList({QStringLiteral("历史病例")}));
    sd::setWindowRaiser(nullptr);
}

QTEST_MAIN(TestMainformRecord)
#include "test_mainform_record.moc"
