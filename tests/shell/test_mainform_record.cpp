// The main window's record: the template tree and the memos, opening an examination into the
// fields, the save through the window, and a failed save that keeps what was typed.
#include "core/db/schema.h"
#include "core/dm.h"
#include "core/mainvalues.h"
#include "core/rights.h"
#include "dbfixture.h"
#include "mainformpeers.h"
#include "mainstation.h"
#include "patients/studyopen.h"
#include "shell/mainform.h"
#include "shell/mainpeers.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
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

    st.form->N_sj->setPlainText(QStringLiteral("胃窦黏膜充血。"));
    st.form->N_zd->setPlainText(QStringLiteral("慢性胃炎"));
    QVERIFY(st.form->SaveInfo->isEnabled());
    QVERIFY(st.form->SaveInfoExecute());
    QVERIFY(!st.form->SaveInfo->isEnabled());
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

QTEST_MAIN(TestMainformRecord)
#include "test_mainform_record.moc"
