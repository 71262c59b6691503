// The main window's report text and record: the memos with their marker, pop-up menu and
// dictionary key, the template tree, the record fields bound to the current record, the save,
// the examination items and the opening of an examination. The rules live in reports/ and
// patients/; this file wires them to the controls.
#include "shell/mainwindow/mainform.h"

#include "capture/imagepanelrvn.h"
#include "reports/printpictures.h"

#include "core/capturepatient.h"
#include "core/daylog.h"
#include "core/db/record.h"
#include "core/db/routines.h"
#include "core/db/schema.h"
#include "core/dm.h"
#include "core/examinhand.h"
#include "core/fieldlimit.h"
#include "core/mainvalues.h"
#include "core/paths.h"
#include "core/pubconfig.h"
#include "core/recordchanges.h"
#include "core/rights.h"
#include "core/routines.h"
#include "core/studyopenhost.h"
#include "core/workstation.h"
#include "patients/examitems.h"
#include "patients/examnumber.h"
#include "patients/patientform.h"
#include "patients/studyopen.h"
#include "platform/seams.h"
#include "reports/grid/gridwidget.h"
#include "reports/recordsave.h"
#include "reports/templates/wordpopups.h"
#include "reports/templatetree.h"
#include "shell/mainwindow/mainpeers.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QSqlError>
#include <QTabWidget>
#include <QTableView>
#include <QTimeEdit>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr int kModIdRole = Qt::UserRole + 1;
constexpr int kVersionRole = Qt::UserRole + 2; // the row's RowVersion when it was last read here

QSqlDatabase templateDb() {
    // The template tree has a connection of its own; without it (a station started without the
    // data module) the main connection serves.
    QSqlDatabase mod = QSqlDatabase::database(QStringLiteral("ModConnect"), false);
    return DbReady(mod) ? mod : MainDb();
}

RecordSet* currentRecord() {
    return dm ? &dm->PatiengQry : nullptr;
}

bool recordOpen() {
    RecordSet* r = currentRecord();
    return r && r->IsOpen() && !r->IsEmpty();
}

} // namespace

// The window's side of the opening and the event handling of the memos and item list.
class RecordWiring : public QObject, public StudyOpenHost {
public:
    explicit RecordWiring(Tmainform* form) : QObject(form), f(form) {}

    Tmainform* f;
    bool itemsLoading = false;
    // The memo the shared pop-up was last opened from: its actions act on that memo.
    QPointer<QPlainTextEdit> popupMemo;
    QList<ExamItemEntry> items;
    std::unique_ptr<StudyOpener> opener;
    QPointer<QProgressDialog> progress;

    StudyOpener* Opener() {
        if (!opener && dm) {
            opener = std::make_unique<StudyOpener>(dm->PatiengQry, *this);
        }
        if (opener)
            opener->SetSettings({mainSettings().ThisRoomName, stationValues().TSavePath.local,
                                 f->windowTitle(), opener->Settings().downloadLimitMs,
                                 opener->Settings().progressStepMs});
        return opener.get();
    }

    // StudyOpenHost
    bool SaveOpenStudyFirst() override { return f->SaveOpenStudyFirst(); }
    void ShowOpenRefusal(const QString& text) override {
        sd::ShowWarning(text, QStringLiteral("打开病例"), f);
    }
    void ShowOpenedRecord() override {
        const RecordChanges::LoadScope load;
        f->lv_part->clear();
        items.clear();
        f->LoadRecordFields();
        // Editing waits for the end of the opening: nothing typed during the folder copy is lost.
        f->EnableEditing(false);
    }
    // The examination being opened is not in hand yet: a folder written for it now would leave the
    // hand one version behind its row. EnsureStudyFolder gives it once it is held.
    void MarksTaken() override { f->RefreshCapturePatient(false); }
    bool EnsureStudyFolder() override {
        if (!f->EnsureStudyImageDir())
            return false;
        // The capture examination may be this one: its label and folder follow.
        f->RefreshCapturePatient();
        return true;
    }
    void OpeningStarted() override { f->EnableEditing(false); }
    void OpeningEnded(bool opened) override {
        // An opening that stopped after the marks were taken leaves nothing in hand.
        if (!opened && ExamInHand().Held().IsEmpty()) {
            f->ShowNothingInHand();
            return;
        }
        f->EnableEditing(opened || recordOpen());
    }
    void ApplyStudyType(const QString& type) override {
        f->ApplyExamTypeSettings(type);
        // The body-diagram markers are loaded by their own code.
    }
    void CopyFolderFromServer(const QString& folder) override {
        const TSavePath& roots = stationValues().TSavePath;
        if (!folder.trimmed().isEmpty() && !IsStudyFolderText(folder)) {
            // The root or a folder above it would bring every examination's pictures over.
            DayLogWrite(QStringLiteral("服务器图像复制: ") + StudyFolderRefusal(folder));
            sd::ShowWarning(StudyFolderRefusal(folder), QString(), f);
            return;
        }
        const QString server = StudyFolderPath(roots.server, folder);
        const QString local = StudyFolderPath(roots.local, folder);
        if (server.isEmpty() || local.isEmpty() || server == local)
            return;
        CopyFolderWithProgress(server, local, f);
    }
    void ShowDownloadProgress(int elapsedMs, int limitMs) override {
        if (!progress) {
            progress =
                new QProgressDialog(QStringLiteral("正在下载检查图像，请稍候..."), QString(), 0, limitMs, f);
            progress->setObjectName(QStringLiteral("DownloadProgress"));
            progress->setWindowTitle(QStringLiteral("下载"));
            progress->setWindowModality(Qt::WindowModal);
            progress->setCancelButton(nullptr);
            progress->setMinimumDuration(0);
        }
        progress->setValue(std::min(elapsedMs, limitMs));
        progress->show();
    }
    void HideDownloadProgress() override {
        if (progress)
            progress->deleteLater();
        progress = nullptr;
    }
    void LoadExamTypeRow(const QString& type) override { f->LoadExamTypeRow(type); }
    void FillStudyViews() override {
        const RecordChanges::LoadScope load;
        // The strip shows the opened examination's stills.
        f->ReloadStrip();
        // The folder may have just come from the server: the capture examination's count follows it.
        TcurrentCapPatientInfo& cap = CurrentCapPatient();
        if (!cap.archiveNo.isEmpty() && dm &&
            cap.archiveNo == dm->PatiengQry.AsString(QStringLiteral("档案号")).trimmed()) {
            cap.pictureCount = CountStillFiles(cap.imageFolder);
            f->ShowCapturePatientCount();
        }
        // The tiles start unchanged, so the save touches only what the operator clears from now on.
        f->RestorePrintImages();
        f->LoadFBposionExecute();
        f->LoadGridForms();
        f->Rsp_FilePath->setText(StudyFolderPath(stationValues().TSavePath.local, ExamInHand().Folder()));
        f->ReLoadMtreeMOdeClick();
    }
    void SendToExternalCapture(const QString& text) override { f->m_peers->SendToExternalCapture(text); }
    void LoadRequisitionItems(const QString& hbSqdId) override {
        // The items the opened examination uses, as its other fields: no edit.
        const RecordChanges::LoadScope load;
        f->LoadRequisitionItems(hbSqdId);
        f->ApplyCheckedExamItems();
    }

    // ---- the examination's number ----
    // The last save stopped at the number (declined or refused): nothing was written.
    bool saveStoppedAtNumber = false;

    QString storedAccnu() const {
        RecordSet* r = currentRecord();
        return r ? r->StoredValue(QStringLiteral("档案号")).toString().trimmed() : QString();
    }
    QString heldName() const {
        RecordSet* r = currentRecord();
        const QString held = ExamInHand().Held().PatientName.trimmed();
        return !held.isEmpty() || !r ? held : r->StoredValue(QStringLiteral("姓名")).toString().trimmed();
    }
    // The number field shows the stored number again.
    void showStoredNumber() {
        const RecordChanges::LoadScope load;
        setShownText(QStringLiteral("档案号"), storedAccnu());
    }
    void refuseRenumbering(const QString& reason) {
        showStoredNumber();
        sd::ShowWarning(reason + QStringLiteral("\n检查号仍为“") + storedAccnu() +
                            QStringLiteral("”，本次没有保存。"),
                        QStringLiteral("修改检查号"), f);
    }
    // True when the save may go on: the number is unchanged, or the operator confirmed the new one
    // (*to) and it can be taken. Else the field shows the stored number again.
    bool confirmRenumbering(QString* to) {
        const QString from = storedAccnu();
        const QString shown = shownText(QStringLiteral("档案号")).trimmed();
        if (shown == from)
            return true;
        // A number cleared is no new number: the examination keeps its own, and the field shows it.
        if (shown.isEmpty()) {
            showStoredNumber();
            return true;
        }
        if (const QString refusal = RenumberRefusal(f->database(), ExamInHand().StudyId(), shown);
            !refusal.isEmpty()) {
            refuseRenumbering(refusal);
            return false;
        }
        if (sd::prompts().message(f, QMessageBox::Question, QStringLiteral("修改检查号"),
                                  RenumberQuestion(heldName(), from, shown),
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
            showStoredNumber();
            DayLogWrite(QStringLiteral("检查号修改未确认: ") + from + QStringLiteral(" -> ") + shown);
            return false;
        }
        *to = shown;
        return true;
    }
    // After a save that renumbered the examination: the holders, the chosen row, the capture
    // record and the day list follow the new number (the windows bound to it hear of it).
    void followRenumbering(const QString& from, const QString& to) {
        const int studyId = ExamInHand().StudyId();
        if (CaptureExam().Holds(studyId))
            CaptureExam().SetAccession(to);
        ExamInHand().SetAccession(to);
        if (f->ChosenAccession.trimmed() == from)
            f->ChosenAccession = to;
        f->RefreshCapturePatient();
        f->LoadTodayList(mainSettings().ThisRoomName);
    }

    // Memo marker, memo clicks, the dictionary key and the report-state labels.
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonPress) {
            if (watched == f->N_sj->viewport() || watched == memo("N_jcmc")->viewport())
                setMarker(0);
            else if (watched == f->N_zd->viewport())
                setMarker(1);
            if (watched == f->N_sj->viewport() || watched == f->N_zd->viewport())
                f->PG_Mode->setCurrentIndex(watched == f->N_sj->viewport() ? 0 : 1);
        } else if (e->type() == QEvent::KeyPress && watched == f->N_zd) {
            dictionaryKey(static_cast<QKeyEvent*>(e));
        } else if (e->type() == QEvent::MouseButtonDblClick &&
                   watched->property("reportStateLabel").toBool()) {
            setReportStateFromLabel();
            return true;
        } else if (e->type() == QEvent::MouseButtonDblClick &&
                   watched->property("requisitionField").toBool()) {
            f->PG_Mode->setCurrentIndex(0);
            f->LoadRequisitionItems(shownText(QStringLiteral("hbSQDid")));
            f->ApplyCheckedExamItems();
            return true;
        } else if (e->type() == QEvent::MouseButtonDblClick && watched->property("itemsLabel").toBool()) {
            if (QWidget* sqd = f->fieldForColumn(QStringLiteral("hbSQDid")))
                sqd->setVisible(!sqd->isVisible());
            return true;
        }
        return QObject::eventFilter(watched, e);
    }

    QPlainTextEdit* memo(const char* name) const {
        return f->findChild<QPlainTextEdit*>(QString::fromUtf8(name));
    }
    QLabel* tagLabel() const { return f->findChild<QLabel*>(QStringLiteral("TagLabel")); }
    void setMarker(int tag) {
        if (QLabel* l = tagLabel())
            l->setProperty("Tag", tag);
    }

    void dictionaryKey(QKeyEvent* e) {
        const bool altOnly = e->modifiers() == Qt::AltModifier ||
                             (e->key() == Qt::Key_Alt && e->modifiers() == Qt::AltModifier);
        if (!altOnly && e->key() != Qt::Key_Alt)
            return;
        const QString file =
            FindNoCase(AppDir(), QStringLiteral("mod/%1-智能词库.txt").arg(examTypeValues().CurrentExamType));
        if (!QFileInfo::exists(file))
            return;
        QTextCursor c = f->N_zd->textCursor();
        const TextRange range = DictionaryLookupRange(c.position());
        c.setPosition(range.start);
        c.setPosition(range.start + range.length, QTextCursor::KeepAnchor);
        f->N_zd->setTextCursor(c);
        wordPopupValues().DictionarySearchText = c.selectedText();
        Tcikuform* popup = cikuform();
        if (popup->isVisible())
            return;
        popup->Tag = Tcikuform::kTagDiagnosis;
        popup->SetMemos({f->N_sj, f->N_zd});
        popup->RefreshDictionary();
        if (popup->List->count() == 0)
            return;
        // Shown at the caret; the chosen line replaces the selected characters.
        popup->move(f->N_zd->viewport()->mapToGlobal(f->N_zd->cursorRect().bottomLeft()));
        popup->exec();
    }

    void setReportStateFromLabel() {
        RecordSet* r = currentRecord();
        // Setting the report state changes the record: only with the edit-allowed flag.
        if (!EditAllowed() || !recordOpen()) {
            sd::ShowWarning(kSaveRefusedText, QStringLiteral("保存"), f);
            return;
        }
        QString error;
        const int studyId = r->AsInteger(QStringLiteral("StudyID"));
        if (!WriteStudyColumns(r->connection(), InHandClaim(studyId, mainSettings().ThisRoomName),
                               {QStringLiteral("ReportState")}, {1}, &error)) {
            sd::ShowStandardError(error, f);
            return;
        }
        // The record follows the stored row (the window's fields are not reloaded from it).
        if (!r->Refresh(&error))
            DayLogWrite(QStringLiteral("重新读取病例失败:") + error);
        sd::ShowMessage(QStringLiteral("ok"), f);
    }

    // ---- template tree ----
    QTreeWidget* tree() const { return f->findChild<QTreeWidget*>(QStringLiteral("Mtree")); }
    QListWidget* treeList() const { return f->findChild<QListWidget*>(QStringLiteral("MtreeList")); }
    QLineEdit* titleBox() const { return f->findChild<QLineEdit*>(QStringLiteral("Edt_HLmodTitle")); }
    static int modidOf(const QTreeWidgetItem* item) { return item ? item->data(0, kModIdRole).toInt() : 0; }

    QTreeWidgetItem* addNodeItem(const TemplateNodeRecord& row, QTreeWidgetItem* parent) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree());
        item->setText(0, row.title);
        item->setData(0, kModIdRole, row.modid);
        item->setData(0, kVersionRole, row.version);
        return item;
    }

    void loadTemplateBranch(int parentId, QTreeWidgetItem* node) {
        bool ok = false;
        QString error;
        for (const TemplateNodeRecord& row : TemplateTreeStore(templateDb()).Children(parentId, &ok, &error))
            addNodeItem(row, node);
        if (!ok)
            DayLogWrite(QStringLiteral("加载模板失败: ") + error);
    }

    void loadSelectedTemplateChildren(int parentId, QTreeWidgetItem* node) {
        bool ok = false;
        const QList<TemplateNodeRecord> rows = TemplateTreeStore(templateDb()).Children(parentId, &ok);
        if (!ok)
            return;
        qDeleteAll(node->takeChildren());
        treeList()->clear();
        for (const TemplateNodeRecord& row : rows) {
            addNodeItem(row, node);
            if (!row.title.isEmpty())
                treeList()->addItem(row.title);
        }
    }

    int typeRoot(bool showError) {
        QString error;
        const int root =
            TemplateTreeStore(templateDb()).FindTemplateRoot(examTypeValues().CurrentExamType, &error);
        if (root < 0 && showError)
            sd::ShowStandardError(error, f);
        return std::max(root, 0);
    }

    bool memosWritable() const { return !f->N_sj->isReadOnly() && !f->N_zd->isReadOnly(); }

    void insertTemplate(const std::optional<TemplateNodeRecord>& row) {
        if (!row || !memosWritable())
            return;
        const TemplateTexts out = InsertTemplateTexts(f->Check_ModAdd->isChecked(),
                                                      {f->N_sj->toPlainText(), f->N_zd->toPlainText()}, *row);
        f->N_sj->setPlainText(out.findings);
        f->N_zd->setPlainText(out.diagnosis);
    }

    void treeDoubleClicked() {
        QTreeWidgetItem* item = tree()->currentItem();
        if (!item)
            return;
        titleBox()->setText(item->text(0));
        const std::optional<TemplateNodeRecord> row = TemplateTreeStore(templateDb()).Row(modidOf(item));
        // The texts just read are what a "修改" of this node writes over.
        if (row)
            item->setData(0, kVersionRole, row->version);
        insertTemplate(row);
    }

    void listClicked(QListWidgetItem* chosen) {
        QTreeWidgetItem* item = tree()->currentItem();
        if (!item || !chosen)
            return;
        titleBox()->setText(item->text(0));
        SaveStatementCopy(QStringLiteral("sql.txt"),
                          QStringLiteral("select * from 模板 where fid=%1 and 名称='%2'")
                              .arg(modidOf(item))
                              .arg(QString(chosen->text()).replace(QLatin1Char('\''), QStringLiteral("''"))));
        insertTemplate(TemplateTreeStore(templateDb()).ChildByTitle(modidOf(item), chosen->text()));
    }

    void addBeside() {
        const QString title = titleBox()->text();
        if (title.isEmpty()) {
            sd::prompts().message(f, QMessageBox::Warning, QStringLiteral("模板编辑"),
                                  QStringLiteral("模板标题为空!请输入标题后再点增加!"), QMessageBox::Ok,
                                  QMessageBox::Ok);
            return;
        }
        QTreeWidgetItem* selected = tree()->currentItem();
        QTreeWidgetItem* parentItem = selected ? selected->parent() : nullptr;
        const int parentId = parentItem ? modidOf(parentItem) : typeRoot(false);
        addNode(parentId, parentItem, title, true);
    }

    void addChild() {
        const QString title = titleBox()->text().trimmed();
        if (title.isEmpty()) {
            sd::ShowError(QStringLiteral("请按确认重新输入结点名称!"),
                          QStringLiteral("注意:  结点名称输入不正确！"), f);
            return;
        }
        QTreeWidgetItem* selected = tree()->currentItem();
        addNode(selected ? modidOf(selected) : typeRoot(false), selected, title, false);
    }

    void addNode(int parentId, QTreeWidgetItem* parentItem, const QString& title, bool reportFailure) {
        QString error;
        const int modid =
            TemplateTreeStore(templateDb())
                .AddNode(parentId, title, f->N_sj->toPlainText(), f->N_zd->toPlainText(), &error);
        if (modid <= 0) {
            DayLogWrite(QStringLiteral("增加模板结点失败: ") + error);
            // A parent another room deleted is said also where other failures stay silent.
            const bool parentGone = error == TemplateParentGoneText();
            if (reportFailure || parentGone)
                sd::ShowError(QStringLiteral("增加结点失败，请重新增加结点!") +
                                  (error.isEmpty() ? QString() : QLatin1Char('\n') + error),
                              QStringLiteral("注意:  增加结点失败！"), f);
            return;
        }
        TemplateNodeRecord row;
        row.modid = modid;
        row.title = title;
        tree()->setCurrentItem(addNodeItem(row, parentItem));
    }

    void modifyNode() {
        QTreeWidgetItem* item = tree()->currentItem();
        if (!item) {
            sd::ShowError(QStringLiteral("模板没有选中,请选中一个模板结点!!"), QStringLiteral("提示:"), f);
            return;
        }
        const TemplateNodeSave saved =
            SaveTemplateNode(templateDb(), modidOf(item), item->data(0, kVersionRole).toLongLong(),
                             titleBox()->text(), f->N_sj->toPlainText(), f->N_zd->toPlainText());
        if (saved.follow) {
            item->setData(0, kVersionRole, saved.version);
            item->setText(0, saved.title);
        }
        if (!saved.warning.isEmpty())
            sd::ShowWarning(saved.warning, QStringLiteral("提示:"), f);
        else if (!saved.error.isEmpty())
            sd::ShowStandardError(saved.error, f);
    }

    void deleteNode() {
        QTreeWidgetItem* item = tree()->currentItem();
        if (!item)
            return;
        const QString caption = QStringLiteral("提示: 删除当前模板");
        const QString hasChildren = QStringLiteral("当前结点下还有子结点，请先删除子结点？");
        if (item->childCount() > 0) {
            sd::prompts().message(f, QMessageBox::Question, caption, hasChildren, QMessageBox::Ok,
                                  QMessageBox::Ok);
            return;
        }
        if (sd::prompts().message(f, QMessageBox::Question, caption, QStringLiteral("真的要删除吗？"),
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
            return;
        QString error;
        switch (TemplateTreeStore(templateDb()).DeleteLeaf(modidOf(item), &error)) {
        case TemplateDeleteResult::Deleted: {
            // While the item goes the tree makes another item current; loading that item's children
            // then would free the item being removed. The selection is followed once it is gone.
            {
                const QSignalBlocker quiet(tree());
                delete item;
            }
            if (QTreeWidgetItem* now = tree()->currentItem())
                loadSelectedTemplateChildren(modidOf(now), now);
            break;
        }
        case TemplateDeleteResult::HasChildren:
            sd::prompts().message(f, QMessageBox::Question, caption, hasChildren, QMessageBox::Ok,
                                  QMessageBox::Ok);
            break;
        case TemplateDeleteResult::Failed:
            sd::ShowStandardError(error.isEmpty() ? QStringLiteral("模板已被删除。") : error, f);
            break;
        }
    }

    // ---- examination items ----
    // The number of the examination in hand: the items belong to it, never to what the editable
    // 检查号 field shows.
    QString heldAccnu() const { return ExamInHand().Held().Accession.trimmed(); }
    QString shownText(const QString& column) const {
        QWidget* w = f->fieldForColumn(column);
        if (auto* e = qobject_cast<QLineEdit*>(w))
            return e->text();
        if (auto* c = qobject_cast<QComboBox*>(w))
            return c->currentText();
        return QString();
    }
    void setShownText(const QString& column, const QString& text) {
        QWidget* w = f->fieldForColumn(column);
        if (auto* e = qobject_cast<QLineEdit*>(w))
            e->setText(text);
        else if (auto* c = qobject_cast<QComboBox*>(w))
            c->setEditText(text);
    }

    void showItems() {
        itemsLoading = true;
        f->lv_part->clear();
        const QString accnu = heldAccnu();
        for (const ExamItemEntry& e : items) {
            auto* item = new QTreeWidgetItem(
                f->lv_part, {e.name, e.itemId, e.amount, e.studyId,
                             e.feeConfirmed ? QStringLiteral("是") : QStringLiteral("否"), e.accnu});
            item->setCheckState(0, e.checked ? Qt::Checked : Qt::Unchecked);
            const QColor colour =
                e.accnu.isEmpty() ? Qt::black : (e.accnu == accnu ? Qt::darkGreen : Qt::red);
            for (int c = 0; c < 6; ++c)
                item->setForeground(c, colour);
        }
        itemsLoading = false;
    }

    void itemToggled(QTreeWidgetItem* item) {
        const int i = f->lv_part->indexOfTopLevelItem(item);
        if (itemsLoading || i < 0 || i >= items.size())
            return;
        ExamItemEntry& e = items[i];
        const bool nowChecked = item->checkState(0) == Qt::Checked;
        if (nowChecked == e.checked)
            return;
        auto revert = [&] {
            itemsLoading = true;
            item->setCheckState(0, e.checked ? Qt::Checked : Qt::Unchecked);
            itemsLoading = false;
        };
        if (!EditAllowed() || sessionValues().QuitConfirmed) {
            revert();
            return;
        }
        const QString accnu = heldAccnu();
        const ItemTickDecision d = DecideItemTick(e, accnu, FindStudyOwner(MainDb(), e.accnu));
        if (d.askFirst &&
            sd::prompts().message(f, QMessageBox::Warning, QStringLiteral("更改项目到报告"), d.question,
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
            revert();
            return;
        }
        e.accnu = accnu;
        e.checked = nowChecked;
        if (!nowChecked) {
            const ItemOwner owner =
                FindItemOwner(MainDb(), e.studyId, e.itemId, shownText(QStringLiteral("hbSQDid")));
            if (owner.accnu.isEmpty() || owner.accnu == e.accnu)
                e.accnu.clear();
        }
        itemsLoading = true;
        item->setText(5, e.accnu);
        itemsLoading = false;
        // The tick is the record's: the save stores which items this examination uses.
        RecordEdits().Edited();
        f->ApplyCheckedExamItems();
    }
};

// ---- window methods ----

void Tmainform::buildRecordWiring() {
    auto* w = m_recordWiring = new RecordWiring(this);

    // Memos: the marker, the shared pop-up menu and the dictionary key.
    auto* pop = new QMenu(this);
    pop->setObjectName(QStringLiteral("PopEdit"));
    // Each action acts on the memo whose right button opened the pop-up, whichever memo the
    // findings/diagnosis marker names.
    auto memoAction = [this, pop, w](const char* text, auto fn) {
        QAction* a = pop->addAction(QString::fromUtf8(text));
        connect(a, &QAction::triggered, this, [w, fn] {
            if (w->popupMemo)
                fn(w->popupMemo.data());
        });
        return a;
    };
    memoAction("撤消", [](QPlainTextEdit* m) { m->undo(); });
    pop->addSeparator();
    memoAction("剪切", [](QPlainTextEdit* m) { m->cut(); });
    memoAction("复制", [](QPlainTextEdit* m) { m->copy(); });
    memoAction("粘帖", [](QPlainTextEdit* m) { m->paste(); });
    memoAction("全选", [](QPlainTextEdit* m) { m->selectAll(); });
    memoAction("清空", [](QPlainTextEdit* m) {
        if (!m->isReadOnly())
            m->clear();
    });
    pop->addSeparator();
    // "模板" opens the template picker (buildFieldPickers).
    pop->addAction(QStringLiteral("模板"));
    memoAction("词条词库", [this](QPlainTextEdit* m) { OpenPhraseDictionaryFor(m); });
    pop->addSeparator();
    for (const char* name : {"N_sj", "N_zd", "N_jcmc", "N_SQZD", "db_memo_His"})
        if (auto* m = findChild<QPlainTextEdit*>(QString::fromUtf8(name))) {
            m->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(m, &QWidget::customContextMenuRequested, this, [w, pop, m](const QPoint& at) {
                w->popupMemo = m;
                pop->popup(m->mapToGlobal(at));
            });
        }
    for (QPlainTextEdit* m : {N_sj, N_zd, w->memo("N_jcmc")})
        m->viewport()->installEventFilter(w);
    N_zd->installEventFilter(w);
    w->setMarker(0);

    // The record fields follow the current record; every change of what one shows is an edit of
    // the examination (the loads that fill them run in a scope that tells nothing).
    for (QWidget* field : findChildren<QWidget*>()) {
        if (field->property("column").toString().isEmpty())
            continue;
        // Nothing longer than the column holds can be typed.
        if (const int limit = StudyColumnTextLimit(field->property("column").toString()); limit > 0) {
            if (auto* e = qobject_cast<QLineEdit*>(field))
                SetFieldTextLimit(e, limit);
            else if (auto* c = qobject_cast<QComboBox*>(field); c && c->lineEdit())
                SetFieldTextLimit(c->lineEdit(), limit);
        }
        auto edited = [] { RecordEdits().Edited(); };
        if (auto* e = qobject_cast<QLineEdit*>(field))
            connect(e, &QLineEdit::textChanged, w, edited);
        else if (auto* c = qobject_cast<QComboBox*>(field)) {
            connect(c, &QComboBox::editTextChanged, w, edited);
            connect(c, &QComboBox::currentTextChanged, w, edited);
        } else if (auto* m = qobject_cast<QPlainTextEdit*>(field))
            connect(m, &QPlainTextEdit::textChanged, w, edited);
        else if (auto* s = qobject_cast<QSpinBox*>(field))
            connect(s, &QSpinBox::valueChanged, w, edited);
        else if (auto* d = qobject_cast<QDateTimeEdit*>(field))
            connect(d, &QDateTimeEdit::dateTimeChanged, w, edited);
    }
    connect(SaveInfo, &QAction::triggered, this, [this] { SaveInfoExecute(); });
    // The save action shows the record's state: on while something is unsaved.
    connect(&RecordEdits(), &RecordChanges::stateChanged, this, &Tmainform::ShowSaveState);
    auto* fix = new QAction(QStringLiteral("修改"), this);
    fix->setObjectName(QStringLiteral("FixPatient"));
    fix->setVisible(false);
    connect(fix, &QAction::triggered, this, &Tmainform::FixPatientExecute);
    addAction(fix);

    // Labels whose double-click marks the report as done.
    static const QStringList stateLabels = {
        QStringLiteral("手术开始:"), QStringLiteral("手术结束:"), QStringLiteral("手术者:"),
        QStringLiteral("助手:"),     QStringLiteral("麻醉师:"),   QStringLiteral("洗手护士:"),
        QStringLiteral("记录者:"),   QStringLiteral("主管医师:"), QStringLiteral("检查方法:"),
        QStringLiteral("地址:"),     QStringLiteral("检查部位:"), QStringLiteral("检查收费:")};
    if (auto* box = findChild<QWidget*>(QStringLiteral("RecordFieldsBox")))
        for (QLabel* l : box->findChildren<QLabel*>())
            if (stateLabels.contains(l->text())) {
                l->setProperty("reportStateLabel", true);
                l->installEventFilter(w);
            }

    // The template tree.
    QTreeWidget* tree = w->tree();
    connect(tree, &QTreeWidget::currentItemChanged, w, [w](QTreeWidgetItem* item) {
        if (item)
            w->loadSelectedTemplateChildren(RecordWiring::modidOf(item), item);
    });
    connect(tree, &QTreeWidget::itemDoubleClicked, w, &RecordWiring::treeDoubleClicked);
    connect(w->treeList(), &QListWidget::itemClicked, w, &RecordWiring::listClicked);
    auto button = [this](const char* name) { return findChild<QPushButton*>(QString::fromUtf8(name)); };
    connect(button("sb_HLAddRoot"), &QPushButton::clicked, w, &RecordWiring::addBeside);
    connect(button("SB_HLAddSub"), &QPushButton::clicked, w, &RecordWiring::addChild);
    connect(button("Sb_HLEditMOd"), &QPushButton::clicked, w, &RecordWiring::modifyNode);
    connect(button("SB_HLDelMOd"), &QPushButton::clicked, w, &RecordWiring::deleteNode);
    connect(button("ReLoadMtreeMOde"), &QPushButton::clicked, this, &Tmainform::ReLoadMtreeMOdeClick);
    auto* reload = new QAction(QStringLiteral("重新加载模板"), this);
    reload->setObjectName(QStringLiteral("Act_LodeMtree_mod"));
    reload->setToolTip(QStringLiteral("重新加载模板"));
    connect(reload, &QAction::triggered, this, &Tmainform::ReLoadMtreeMOdeClick);
    tree->addAction(reload);
    tree->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(Check_ModAdd, &QCheckBox::clicked, this, [](bool on) {
        mainSettings().TemplateAppendFlag = on;
        try {
            GlobalConfig().WriteBool(QStringLiteral("Edit"), QStringLiteral("Modadds"), on);
        } catch (const ConfigWriteError& e) {
            DayLogWrite(QStringLiteral("追加模式无法保存: ") + QString::fromUtf8(e.what()));
        }
    });

    // The dialog openers of the template area: "典型模板" opens the template picker
    // (buildFieldPickers), "词条模板" the phrase dictionary (buildPhraseWiring).
    if (auto* a = findChild<QAction*>(QStringLiteral("Txt_Alldisplay")))
        connect(a, &QAction::triggered, this, [this] {
            const QList<int> sizes = Msplter->sizes();
            const int total = sizes.value(0) + sizes.value(1);
            // Pressed again while the text fills the window, the video gets its place back.
            const int first = sizes.value(0) == 0 ? std::min(mainSettings().MainSplitterPos, total) : 0;
            Msplter->setSizes({first, total - first});
            FitLivePanel();
        });

    // The examination items of the combined requisition, on a page of their own.
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("Tab_Items"));
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(2, 2, 2, 2);
    auto* head = new QHBoxLayout;
    auto* itemsLabel = new QLabel(QStringLiteral("项目信息"));
    itemsLabel->setObjectName(QStringLiteral("Lbl_ItemInfo"));
    head->addWidget(itemsLabel);
    auto* hint = new QCheckBox(QStringLiteral("提示"));
    hint->setObjectName(QStringLiteral("Check_partShowHint"));
    head->addWidget(hint);
    head->addStretch(1);
    auto* itemCodesLabel = new QLabel(QStringLiteral("项目代码:"));
    itemCodesLabel->setObjectName(QStringLiteral("Lbl_ItemCodes"));
    head->addWidget(itemCodesLabel);
    auto* ids = new QLineEdit;
    ids->setObjectName(QStringLiteral("RzDBEdit18"));
    ids->setProperty("column", QStringLiteral("HisItemId"));
    ids->setReadOnly(true);
    head->addWidget(ids);
    head->addWidget(new QLabel(QStringLiteral("HIS号:")));
    auto* sqd = new QLineEdit;
    sqd->setObjectName(QStringLiteral("DB_sqdid"));
    sqd->setReadOnly(true);
    head->addWidget(sqd);
    v->addLayout(head);
    lv_part = new QTreeWidget;
    lv_part->setObjectName(QStringLiteral("lv_part"));
    lv_part->setHeaderLabels({QStringLiteral("项目名称"), QStringLiteral("编号"), QStringLiteral("金额"),
                              QStringLiteral("申请单号"), QStringLiteral("确费"), QStringLiteral("内镜号")});
    lv_part->setRootIsDecorated(false);
    lv_part->setMouseTracking(true);
    v->addWidget(lv_part, 1);
    PG_PatientInfo->addTab(page, QStringLiteral("检查项目"));
    RegisterEditingControl(lv_part);
    connect(lv_part, &QTreeWidget::itemChanged, w, &RecordWiring::itemToggled);
    connect(lv_part, &QTreeWidget::itemEntered, this, [this, hint](QTreeWidgetItem* item) {
        if (!hint->isChecked() || !item)
            return;
        QToolTip::showText(
            QCursor::pos(),
            QStringLiteral("【项目名称】：%1\n【项目编号】：%2\n【金    额】：%3\n【申请单号】：%4\n"
                           "【是否确费】：%5\n【超 声 号】：%6\n")
                .arg(item->text(0), item->text(1), item->text(2), item->text(3), item->text(4),
                     item->text(5)),
            lv_part);
    });
    lv_part->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* autoEmpty = new QAction(QStringLiteral("自动补空项目"), lv_part);
    autoEmpty->setObjectName(QStringLiteral("N_AtuoAddEmptypart"));
    connect(autoEmpty, &QAction::triggered, this, [this, w] {
        if (w->shownText(QStringLiteral("HisItemId")).isEmpty())
            EnsureDefaultRequisition();
    });
    auto* sync = new QAction(QStringLiteral("同步检查项目"), lv_part);
    sync->setObjectName(QStringLiteral("Tb_AsynPartItems"));
    connect(sync, &QAction::triggered, this, [this] {
        int n = 0;
        QString error;
        if (!SyncExamItems(MainDb(), &n, &error))
            sd::ShowStandardError(error, this);
        else
            sd::ShowMessage(QStringLiteral("同步成功"), this);
    });
    lv_part->addActions({autoEmpty, sync});
    // Its double-click shows or hides the requisition number field.
    itemsLabel->setProperty("itemsLabel", true);
    itemsLabel->installEventFilter(w);
    // The findings label and the item codes' label mark the report as done too.
    for (QLabel* l : {findChild<QLabel*>(QStringLiteral("Lbl_JianChaSuoJian")), itemCodesLabel})
        if (l) {
            l->setProperty("reportStateLabel", true);
            l->installEventFilter(w);
        }
    // A double click on the combined requisition's field reloads the items of the number typed there.
    if (QWidget* sqdField = fieldForColumn(QStringLiteral("hbSQDid"))) {
        sqdField->setProperty("requisitionField", true);
        sqdField->installEventFilter(w);
    }
}

QPlainTextEdit* Tmainform::ActiveMemo() const {
    const QLabel* tag = findChild<QLabel*>(QStringLiteral("TagLabel"));
    return tag && tag->property("Tag").toInt() == 1 ? N_zd : N_sj;
}

void Tmainform::ReloadTemplateTree() {
    QTreeWidget* tree = m_recordWiring->tree();
    tree->clear();
    m_recordWiring->treeList()->clear();
    m_recordWiring->loadTemplateBranch(m_recordWiring->typeRoot(true), nullptr);
}

void Tmainform::ReLoadMtreeMOdeClick() {
    ReloadTemplateTree();
}

void Tmainform::LoadRecordFields(const QStringList& columns) {
    RecordSet* r = currentRecord();
    const RecordChanges::LoadScope load;
    for (QWidget* field : findChildren<QWidget*>()) {
        const QString column = field->property("column").toString();
        if (column.isEmpty() || (!columns.isEmpty() && !columns.contains(column, Qt::CaseInsensitive)))
            continue;
        const QVariant v = r ? r->Value(column) : QVariant();
        // A stored text longer than its column is shown whole: a save never shortens it unseen.
        if (auto* e = qobject_cast<QLineEdit*>(field))
            SetLimitedText(e, r ? r->AsString(column) : QString());
        else if (auto* c = qobject_cast<QComboBox*>(field)) {
            MakeRoomForText(c, v.toString());
            c->setEditText(v.toString());
        } else if (auto* m = qobject_cast<QPlainTextEdit*>(field))
            m->setPlainText(v.toString());
        else if (auto* s = qobject_cast<QSpinBox*>(field))
            s->setValue(v.toInt());
        else if (auto* t = qobject_cast<QTimeEdit*>(field))
            t->setTime(v.toDateTime().time());
        else if (auto* d = qobject_cast<QDateEdit*>(field))
            d->setDate(v.isNull() ? sd::Now().date() : v.toDateTime().date());
    }
    if (auto* sqd = findChild<QLineEdit*>(QStringLiteral("DB_sqdid"));
        sqd && (columns.isEmpty() || columns.contains(QStringLiteral("His_pid"), Qt::CaseInsensitive)))
        sqd->setText(r ? r->AsString(QStringLiteral("His_pid")) : QString());
}

namespace {

// The record fields as the window shows them, by column.
QList<QPair<QString, QVariant>> shownFields(const Tmainform* f, const RecordSet& r) {
    QList<QPair<QString, QVariant>> out;
    for (QWidget* field : f->findChildren<QWidget*>()) {
        const QString column = field->property("column").toString();
        if (column.isEmpty())
            continue;
        QVariant v;
        if (auto* e = qobject_cast<QLineEdit*>(field))
            v = e->text();
        else if (auto* c = qobject_cast<QComboBox*>(field))
            v = c->currentText();
        else if (auto* m = qobject_cast<QPlainTextEdit*>(field))
            v = m->toPlainText();
        else if (auto* s = qobject_cast<QSpinBox*>(field))
            v = s->value();
        else if (auto* t = qobject_cast<QTimeEdit*>(field))
            v = t->time();
        else if (auto* d = qobject_cast<QDateEdit*>(field)) {
            // 检查日期 keeps the time of day it was registered at; the picker shows the date only.
            const QDateTime stored = r.AsDateTime(column);
            v = QDateTime(d->date(), stored.isValid() ? stored.time() : QTime(0, 0));
        } else
            continue;
        out << qMakePair(column, v);
    }
    return out;
}

QList<PrintTileState> printTileStates(const Tmainform* f) {
    QList<PrintTileState> tiles;
    for (int n = 1; n <= kPrintTileCount; ++n) {
        PrintTileState s;
        if (const TIMagePanelRVN* tile = f->PrintTile(n)) {
            // The tiles keep small copies: the save reads each whole picture from its file when it
            // writes it (a file still telling the picture's size), and not at all when that file is
            // the report picture itself.
            const TIMagePanelRVN::PictureData d = tile->pictureData();
            if (d.whole.isNull() && !d.file.isEmpty() && !d.kept.isNull() &&
                QImageReader(d.file).size() == d.size) {
                s.read = [d] { return WholePicture(d); };
                s.pictureFile = d.file;
            } else {
                s.picture = WholePicture(d);
                // Read whole from the tile's file (not its small copy, which stands in when the
                // file cannot be read).
                if (!d.file.isEmpty() && s.picture.size() == tile->PictureSize())
                    s.pictureFile = d.file;
            }
        }
        s.clearedByOperator = RecordEdits().PrintTileCleared(n);
        tiles << s;
    }
    return tiles;
}

} // namespace

bool Tmainform::SaveInfoExecute() {
    PublishMessageTargets();
    RecordWiring* w = m_recordWiring;
    if (StudyOpeningBusy()) {
        sd::ShowWarning(kOpeningBusyText, QStringLiteral("保存"), this);
        return false;
    }
    RecordSet* r = currentRecord();
    if (!EditAllowed() || !r) {
        sd::prompts().message(this, QMessageBox::Warning, QStringLiteral("保存"), kSaveRefusedText,
                              QMessageBox::Ok, QMessageBox::Ok);
        return false;
    }
    try {
        const TpubConfig cfg = GlobalConfig();
        cfg.WriteString(QStringLiteral("默认"), QStringLiteral("检查医生"),
                        w->shownText(QStringLiteral("检查医生")));
        cfg.WriteString(QStringLiteral("默认"), QStringLiteral("报告医生"),
                        w->shownText(QStringLiteral("打印者")));
    } catch (const ConfigWriteError&) {
        // The remembered doctors are a convenience; the save goes on.
    }

    // The examination's number: a save that changes it asks first, naming the patient and both
    // numbers, and one that cannot be taken is refused with its reason; then the field shows the
    // number again and nothing is written.
    w->saveStoppedAtNumber = false;
    QString renumberTo;
    if (!w->confirmRenumbering(&renumberTo)) {
        w->saveStoppedAtNumber = true;
        return false;
    }

    // What this save carries: an edit made while it runs stays unsaved.
    const RecordChanges::Snapshot saving = RecordEdits().Take();
    RecordSaveRequest req;
    req.editAllowed = true;
    req.renumberTo = renumberTo;
    req.fields = shownFields(this, *r);
    // The examination keeps the type it was registered with; the type menu only names the type of
    // the window's templates and of the next registration. One registered without a type takes it.
    req.examType = r->AsString(QStringLiteral("检查类型")).trimmed();
    if (req.examType.isEmpty())
        req.examType = examTypeValues().CurrentExamType;
    req.folder =
        ExamInHand().Folder().isEmpty() ? r->AsString(QStringLiteral("ImageDir")) : ExamInHand().Folder();
    req.department = stationValues().WorkstationDepartment;
    req.room = mainSettings().ThisRoomName;
    req.operatorCode = Operator().OperatorShortName;
    req.runLocal = dm->RunLocal;
    req.localRoot = stationValues().TSavePath.local;
    req.tiles = printTileStates(this);
    req.captions = CaptionTexts();
    // The word list's "<新建>" entry (a default caption may select it) is no caption for the report.
    for (QString& c : req.captions)
        if (c == kNewCaptionItem)
            c.clear();
    req.fields << DiagramMarkerFields();
    req.diagramPicture = MergedDiagramPicture();
    // A grid type's tables, only when the sheets were loaded for this examination; one whose file
    // could not be read at the opening stays as it is on disk.
    if (examTypeValues().TypeUsesGrid && !GridSheetsStudy().IsEmpty() &&
        GridSheetsStudy().StudyId == ExamInHand().StudyId()) {
        if (Ce_info->property("unreadable").toString().isEmpty())
            req.gridInfo = &Ce_info->sheet();
        if (Ce_Print->property("unreadable").toString().isEmpty())
            req.gridPrint = &Ce_Print->sheet();
    }
    req.itemsShown = true;
    req.items = w->items;
    req.now = sd::Now();
    req.studyId = ExamInHand().StudyId();
    req.version = ExamInHand().Held().Version;
    ReportPictureTransfer transfer;
    const RecordSaveResult result = SaveStudyRecord(*r, req, transfer);
    if (result.renumberRefused) {
        // Another room took the number meanwhile: as refused before the save.
        w->refuseRenumbering(result.reason);
        w->saveStoppedAtNumber = true;
        return false;
    }
    if (result.refused) {
        sd::prompts().message(this, QMessageBox::Warning, QStringLiteral("保存"), result.reason,
                              QMessageBox::Ok, QMessageBox::Ok);
        return false;
    }
    if (!result.ok) {
        // The save stays enabled and the fields keep what was typed, so it can be tried again.
        sd::ShowError(QStringLiteral("保存病人资料失败，请检查后重新保存：\n") + result.reason,
                      QStringLiteral("保存"), this);
        return false;
    }
    ExamInHand().SetVersion(result.version);
    if (result.renumbered)
        w->followRenumbering(result.renumberedFrom, renumberTo);
    // The requisition page opens the number as saved.
    LoadRecordFields({QStringLiteral("His_pid")});
    if (!result.reason.isEmpty())
        sd::ShowError(result.reason, QStringLiteral("保存"), this);
    // The tiles now show the examination's own report pictures.
    for (const TilePlan& p : result.tiles)
        if (TIMagePanelRVN* tile = PrintTile(p.number); tile && p.action == TileAction::Write) {
            tile->setImagepath(p.localFile);
            // The report picture now stands for the picture (the still may go at this save).
            tile->PictureStoredIn(p.localFile);
        }
    // The stills marked for deletion go with the save that commits them; one that cannot be
    // deleted stays marked for the next save.
    RecordEdits().Saved(saving, DeleteMarkedStills(saving.stills));
    Act_SaveAndUpdataBialZhuExecute();
    // Back in the editing view, as the view's own switch goes.
    ShowEditingView();
    // The image service takes the saved folder over.
    SendFolderPaths();
    LoadRequisitionItems(w->shownText(QStringLiteral("hbSQDid")));
    return true;
}

bool Tmainform::UnsavedRecordChanges() const {
    return !ExamInHand().Held().IsEmpty() && EditAllowed() && RecordEdits().Changed();
}

void Tmainform::ShowSaveState() {
    if (SaveInfo)
        SaveInfo->setEnabled(UnsavedRecordChanges());
}

bool Tmainform::SaveOpenStudyFirst() {
    if (!UnsavedRecordChanges())
        return true;
    const QString room = mainSettings().ThisRoomName;
    QString lost;
    bool atNumber = false;
    // A save already refused because the hold is gone would only be refused again.
    if (!InHandHoldLost(database(), room, &lost)) {
        if (SaveInfoExecute())
            return true;
        // A save that stopped at the number (declined, or a number that cannot be taken) wrote
        // nothing; its changes are offered for dropping as those that can no longer be written.
        atNumber = m_recordWiring->saveStoppedAtNumber;
        if (!atNumber && !InHandHoldLost(database(), room, &lost))
            return false;
    }
    const QString name = ExamInHand().Held().PatientName;
    QString why;
    if (atNumber) {
        why = QStringLiteral("”的检查号没有修改（仍为“") + ExamInHand().Held().Accession +
              QStringLiteral("”），本窗口中的修改没有保存");
        lost = QStringLiteral("检查号未修改");
    } else {
        const QString holder = StudyHolderRoom(database(), ExamInHand().StudyId());
        why = (holder.isEmpty() || holder == room
                   ? QStringLiteral("”的病例已在别处修改或不再由本诊室打开")
                   : QStringLiteral("”的病例已被") + holder + QStringLiteral("取得")) +
              QStringLiteral("，本窗口中未保存的修改无法再写入");
    }
    const QString question =
        QStringLiteral("病人“") + name + why +
        QStringLiteral("。\n是否放弃这些修改并继续？\n"
                       "是：所填文字先复制到剪贴板，然后放弃修改并继续\n否：返回，窗口保留所填内容");
    if (sd::prompts().message(this, QMessageBox::Question, QStringLiteral("保存"), question,
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return false;
    if (RecordSet* r = currentRecord()) {
        // What was typed and differs from the stored record, one field a line.
        QStringList typed;
        for (const auto& [column, value] : shownFields(this, *r)) {
            if (value.typeId() != QMetaType::QString)
                continue;
            const QString text = value.toString();
            if (!text.trimmed().isEmpty() && text != r->AsString(column))
                typed << column + QStringLiteral("：") + text;
        }
        if (!typed.isEmpty())
            QGuiApplication::clipboard()->setText(typed.join(QLatin1Char('\n')));
        r->Cancel();
        // The fields show the record as loaded again: nothing dropped stays on screen as if kept.
        LoadRecordFields();
    }
    DayLogWrite(QStringLiteral("放弃未能保存的修改: ") + name + QStringLiteral(" ") + lost);
    RecordEdits().Discard();
    return true;
}

QStringList Tmainform::TickedExamItemIds() const {
    QStringList ids;
    if (m_recordWiring)
        for (const ExamItemEntry& e : m_recordWiring->items)
            if (e.checked)
                ids << e.itemId;
    return ids;
}

void Tmainform::FixPatientExecute() {
    if (!recordOpen())
        return;
    PatientForm()->ShowForm(1);
}

void Tmainform::DBGrid1DBclick_self() {
    // The row chosen (clicked, or chosen by the registration), never the list's cursor.
    OpenStudyForWork(ChosenStudyId);
}

bool Tmainform::OpenStudyForWork(int studyId, bool capture) {
    StudyOpener* o = m_recordWiring ? m_recordWiring->Opener() : nullptr;
    return o && o->OpenStudyId(studyId, capture, false);
}

bool Tmainform::ReleaseExamInHand() {
    const HeldExam held = ExamInHand().Held();
    if (held.IsEmpty())
        return true;
    if (StudyOpeningBusy()) {
        sd::ShowMessage(kOpeningBusyText, this);
        return false;
    }
    if (!SaveOpenStudyFirst())
        return false;
    const QString room = mainSettings().ThisRoomName;
    DayLogWrite(QStringLiteral("设当前病人为非写非采状态:") + held.Accession + QStringLiteral(" (") +
                QString::number(held.StudyId) + QLatin1Char(')'));
    QString error, holder;
    if (!ReleaseStudyMarks(database(), held.StudyId, room, true, &error)) {
        QString lookupError;
        holder = StudyHolderRoom(database(), held.StudyId, &lookupError);
        if (holder.isEmpty() || holder == room) {
            // The marks are still this room's (the statement failed): the examination stays in hand.
            sd::ShowStandardError(lookupError.isEmpty() ? error : lookupError, this);
            return false;
        }
    }
    // Released, or another room holds it already: either way it is not this room's any more.
    ExamInHand().Release();
    ShowNothingInHand();
    if (!holder.isEmpty()) {
        sd::ShowWarning(QStringLiteral("病人") + held.PatientName + QStringLiteral("的病例已被") + holder +
                            QStringLiteral("取得，本诊室已不再打开该病例。"),
                        QStringLiteral("提示"), this);
        return false;
    }
    return true;
}

void Tmainform::ShowNothingInHand() {
    const RecordChanges::LoadScope load;
    ClearEditAllowed();
    EnableEditing(false);
    if (RecordSet* r = currentRecord())
        r->Close();
    LoadRecordFields();
    lv_part->clear();
    if (m_recordWiring)
        m_recordWiring->items.clear();
    ClearThumbnails();
    ClearPrintImages();
    ResetDiagramMarkers();
    LoadGridForms();
    OpenStudy().PrintMarkCount = 0;
    Rsp_FilePath->clear();
}

bool Tmainform::OpenStudyWithDownload(int studyId) {
    StudyOpener* o = m_recordWiring ? m_recordWiring->Opener() : nullptr;
    return o && o->OpenStudyId(studyId, true, true);
}

void Tmainform::dbgrid1dbclick_Accnu(const QString& accnu) {
    if (StudyOpener* o = m_recordWiring->Opener())
        o->OpenByAccession(accnu);
}

bool Tmainform::StudyOpeningBusy() const {
    return ExamInHand().Opening() ||
           (m_recordWiring && m_recordWiring->opener && m_recordWiring->opener->Busy());
}

bool Tmainform::StudyLockedByOtherRoom(const QString& room, const QString& accnu, QString* reason) {
    const StudyLock lock = ::StudyLockedByOtherRoom(database(), room, accnu);
    if (reason)
        *reason = lock.reason;
    return lock.locked;
}

QString Tmainform::FindWritingStudyToday(const QString& site) {
    return ::FindWritingStudyToday(database(), site, sd::Now().date());
}

void Tmainform::MarkLastEdit(const QString& accnu, const QDateTime& when) {
    QString error;
    if (!::MarkLastEdit(database(), accnu, mainSettings().ThisRoomName, when, &error))
        sd::ShowStandardError(error, this);
}

void Tmainform::SetStudyDoctorCode(const QString& accnu, const QString& code) {
    QString error;
    const int studyId = StudyIdOfAccession(database(), accnu, &error);
    if (studyId < 0 ||
        !WriteStudy(
            database(), RowClaim(studyId, mainSettings().ThisRoomName),
            [&](QString* e) { return ::SetStudyDoctorCode(database(), studyId, code, e); }, &error))
        sd::ShowStandardError(error.isEmpty() ? QStringLiteral("没有找到病例: ") + accnu : error, this);
}

bool Tmainform::ChangePatientSource(int studyId, const QString& source) {
    QString error;
    if (WriteStudy(
            database(), RowClaim(studyId, mainSettings().ThisRoomName),
            [&](QString* e) { return sp_changePateintSource(database(), studyId, source, e); }, &error))
        return true;
    sd::ShowStandardError(error, this);
    return false;
}

void Tmainform::LoadRequisitionItems(const QString& hbSqdId) {
    RecordWiring* w = m_recordWiring;
    bool ok = false;
    QString error;
    const RecordChanges::LoadScope load;
    w->items = ::LoadRequisitionItems(database(), hbSqdId, w->heldAccnu(), dm && dm->AutoSelectFreeItems, &ok,
                                      &error);
    if (!ok)
        DayLogWrite(QStringLiteral("取检查项目失败: ") + error);
    w->showItems();
}

void Tmainform::ApplyCheckedExamItems() {
    if (!EditAllowed())
        return;
    RecordWiring* w = m_recordWiring;
    // An examination without requisition items keeps the parts and the fee typed by hand.
    if (w->items.isEmpty())
        return;
    const CheckedItems c = ::ApplyCheckedExamItems(w->items);
    const QList<QPair<QString, QString>> values = {{QStringLiteral("检查部位"), c.parts},
                                                   {QStringLiteral("HisItemId"), c.itemIds},
                                                   {QStringLiteral("检查收费"), c.money}};
    // The fields shown feed the record's state themselves (none while the items load).
    for (const auto& [column, text] : values)
        if (w->shownText(column) != text)
            w->setShownText(column, text);
}

void Tmainform::ApplyPickedExamItems(const QString& hbSqdId, const QString& parts, const QString& itemIds) {
    RecordWiring* w = m_recordWiring;
    w->setShownText(QStringLiteral("检查部位"), parts);
    if (w->shownText(QStringLiteral("His_pid")).isEmpty())
        w->setShownText(QStringLiteral("His_pid"),
                        QStringLiteral("BS") + sd::Now().toString(QStringLiteral("yyyyMMddHHmmsszzz")));
    w->setShownText(QStringLiteral("HisItemId"), itemIds);
    QString sqd = hbSqdId;
    if (sqd.isEmpty()) {
        sqd = QStringLiteral("HA") + NewGuidText();
        w->setShownText(QStringLiteral("hbSQDid"), sqd);
    }
    QString error;
    if (!CreateSelfRequisition(database(), itemIds, w->shownText(QStringLiteral("His_pid")), w->heldAccnu(),
                               sqd, &error))
        sd::ShowStandardError(error, this);
    LoadRequisitionItems(w->shownText(QStringLiteral("hbSQDid")));
    ApplyCheckedExamItems();
}

bool Tmainform::EnsureDefaultRequisition(QString* failure) {
    if (!EditAllowed())
        return true;
    RecordWiring* w = m_recordWiring;
    const QString stamp = sd::Now().toString(QStringLiteral("yyyyMMddHHmmsszzz"));
    if (w->shownText(QStringLiteral("His_pid")).trimmed().isEmpty())
        w->setShownText(QStringLiteral("His_pid"), QStringLiteral("Empty") + stamp);
    if (w->shownText(QStringLiteral("hbSQDid")).trimmed().isEmpty())
        w->setShownText(QStringLiteral("hbSQDid"), QStringLiteral("Hp") + NewGuidText());
    QString error;
    // A caller that takes the failure (the print step) tells it itself.
    auto failed = [&] {
        if (failure)
            *failure = error;
        else
            sd::ShowStandardError(error, this);
        return false;
    };
    // The item rows point at these numbers: the examination stores them now, not only on a later save.
    if (dm && dm->PatiengQry.IsOpen() && !dm->PatiengQry.IsEmpty() &&
        !WriteStudyColumns(
            database(),
            InHandClaim(dm->PatiengQry.AsInteger(QStringLiteral("StudyID")), mainSettings().ThisRoomName),
            {QStringLiteral("His_pid"), QStringLiteral("hbSQDid")},
            {w->shownText(QStringLiteral("His_pid")), w->shownText(QStringLiteral("hbSQDid"))}, &error))
        return failed();
    // The requisition page opens the number now stored.
    if (auto* sqd = findChild<QLineEdit*>(QStringLiteral("DB_sqdid")); sqd && dm && dm->PatiengQry.IsOpen())
        sqd->setText(w->shownText(QStringLiteral("His_pid")));
    const bool itemStored =
        CreateSelfRequisition(database(), kPlaceholderItemId, w->shownText(QStringLiteral("His_pid")),
                              w->heldAccnu(), w->shownText(QStringLiteral("hbSQDid")), &error);
    LoadRequisitionItems(w->shownText(QStringLiteral("hbSQDid")));
    ApplyCheckedExamItems();
    return itemStored || failed();
}
