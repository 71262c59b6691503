/*
 * Builds the pathology requisition window and runs its searches, flag changes, submission and
 * printing. Criteria() gathers the controls, BitBtn1Click searches with them into the shared
 * record set dm->SQD_BL_Qry, and fillGrid draws that set as rows grouped by day. Each row keeps
 * its position in the record set, used to move the set's cursor, and its StudyId, used to write
 * the sent flag. The grid therefore has to be refilled whenever the record set is searched again.
 */
#include "patients/pathologylistform.h"

#include "core/db/schema.h"
#include "core/dm.h"
#include "core/mainvalues.h"
#include "core/ownedwindow.h"
#include "core/pathologyprinthost.h"
#include "core/rights.h"
#include "patients/registration.h"
#include "platform/seams.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QShortcut>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Becomes null by itself when the form is destroyed, so SQD_BLForm then makes a new one instead of
// returning a dangling pointer.
QPointer<TSQD_BLForm> g_form;

// The grid's columns after the check box's: the list's fields in this order.
const char* const kColumns[] = {"检查类型", "是否送检", "姓名",     "性别",     "年龄",     "年龄单位", "门诊号",
                                "住院号",   "病区号",   "床位号",   "检查日期", "镜下诊断", "活检部位", "医技号"};
// Must stay the index of 是否送检 in kColumns: fillGrid puts the check box there and rowToggled reacts
// to that column alone.
constexpr int kSentColumn = 1;
// Both roles are stored on column 0 of a study row: the row's position in the record set here, its
// StudyId in the next.
constexpr int kRowRole = Qt::UserRole;
constexpr int kStudyRole = Qt::UserRole + 1;

// Without dm this is an invalid connection, which the database functions are handed as it is.
QSqlDatabase database() {
    return dm ? dm->mainConnection() : QSqlDatabase();
}

} // namespace

// The controls are made first, then connected, and the text criteria are emptied last because that
// step uses the edits and would fail on pointers not yet set. The exam types and dates are left to
// FormShow.
TSQD_BLForm::TSQD_BLForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SQD_BLForm"));
    setWindowTitle(QStringLiteral("病理申请单"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    resize(1100, 680);
    auto* root = new QVBoxLayout(this);

    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    QMenu* file = MainMenu1->addMenu(QStringLiteral("文件"));
    QAction* designList = file->addAction(QStringLiteral("修改申请单列表报表格式"));
    designList->setObjectName(QStringLiteral("N_DesignList"));
    QAction* designReq = file->addAction(QStringLiteral("修改申请单格式"));
    designReq->setObjectName(QStringLiteral("N_DesignRequisition"));
    QMenu* upload = MainMenu1->addMenu(QStringLiteral("数据上传"));
    QAction* submit = upload->addAction(QStringLiteral("提交到病理科"));
    submit->setObjectName(QStringLiteral("N_Submit"));
    QMenu* print = MainMenu1->addMenu(QStringLiteral("打印"));
    QAction* printList = print->addAction(QStringLiteral("打印申请单列表"));
    printList->setObjectName(QStringLiteral("N_PrintList"));
    QAction* printReq = print->addAction(QStringLiteral("批量打印申请单"));
    printReq->setObjectName(QStringLiteral("N_PrintRequisitions"));
    root->setMenuBar(MainMenu1);

    auto* top = new QHBoxLayout;
    auto* criteria = new QGroupBox(QStringLiteral("检索条件"));
    criteria->setObjectName(QStringLiteral("GroupCriteria"));
    auto* cg = new QGridLayout(criteria);
    // The editor is made without a parent; adding it to the grid layout gives it to the criteria
    // box.
    auto dateTime = [](const char* name) {
        auto* d = new QDateTimeEdit;
        d->setObjectName(QString::fromUtf8(name));
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        d->setCalendarPopup(true);
        return d;
    };
    dps = dateTime("dps");
    dpe = dateTime("dpe");
    cg->addWidget(new QLabel(QStringLiteral("检查日期从:")), 0, 0);
    cg->addWidget(dps, 0, 1);
    cg->addWidget(new QLabel(QStringLiteral("到:")), 0, 2);
    cg->addWidget(dpe, 0, 3);
    cg->addWidget(new QLabel(QStringLiteral("检查类型:")), 0, 4);
    SQ_JianChaLeiXing = new QComboBox;
    SQ_JianChaLeiXing->setObjectName(QStringLiteral("SQ_JianChaLeiXing"));
    cg->addWidget(SQ_JianChaLeiXing, 0, 5);
    Chk_YiSongJian = new QCheckBox(QStringLiteral("已送检"));
    Chk_YiSongJian->setObjectName(QStringLiteral("Chk_YiSongJian"));
    cg->addWidget(Chk_YiSongJian, 0, 6);
    // Puts the caption in column col of the second row and the edit in col + 1, so the calls step
    // by two: 0, 2 and 4 fill columns 0 to 5, and the buttons start at 6.
    auto text = [&](int col, const char* caption, const char* name) {
        cg->addWidget(new QLabel(QString::fromUtf8(caption)), 1, col);
        auto* e = new QLineEdit;
        e->setObjectName(QString::fromUtf8(name));
        cg->addWidget(e, 1, col + 1);
        return e;
    };
    EdtName = text(0, "姓名:", "EdtName");
    edtMzh = text(2, "门诊号:", "edtMzh");
    edtZyh = text(4, "住院号:", "edtZyh");
    auto* search = new QPushButton(QStringLiteral("查询"));
    search->setObjectName(QStringLiteral("BitBtn1"));
    cg->addWidget(search, 0, 7);
    auto* listButton = new QPushButton(QStringLiteral("打印申请列表"));
    listButton->setObjectName(QStringLiteral("BtnPrintList"));
    cg->addWidget(listButton, 1, 6);
    auto* reqButton = new QPushButton(QStringLiteral("批量打印申请单"));
    reqButton->setObjectName(QStringLiteral("BtnPrintRequisitions"));
    cg->addWidget(reqButton, 1, 7);
    // The window's own way out, beside Escape: the room's screens may show no title bar.
    auto* closeButton = new QPushButton(QStringLiteral("关闭"));
    closeButton->setObjectName(QStringLiteral("BtnClose"));
    // Keeps Enter in one of the edits from pressing this button and closing the window, as a
    // dialog's push buttons are auto-default otherwise.
    closeButton->setAutoDefault(false);
    cg->addWidget(closeButton, 1, 8);
    // reject hides the dialog, and hideEvent then empties the text criteria.
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QDialog::reject);
    top->addWidget(criteria, 1);

    auto* flags = new QGroupBox(QStringLiteral("更改送检状态"));
    flags->setObjectName(QStringLiteral("GroupFlags"));
    auto* fv = new QVBoxLayout(flags);
    auto* all = new QPushButton(QStringLiteral("全选"));
    all->setObjectName(QStringLiteral("BtnAllSent"));
    auto* none = new QPushButton(QStringLiteral("全不选"));
    none->setObjectName(QStringLiteral("BtnNoneSent"));
    fv->addWidget(all);
    fv->addWidget(none);
    top->addWidget(flags);
    root->addLayout(top);

    auto* title = new QLabel(QStringLiteral("病理申请单流水号"));
    title->setObjectName(QStringLiteral("LblGridTitle"));
    title->setAlignment(Qt::AlignCenter);
    root->addWidget(title);
    DBGrid1 = new QTreeWidget;
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    QStringList heads;
    for (const char* c : kColumns)
        heads << QString::fromUtf8(c);
    DBGrid1->setHeaderLabels(heads);
    DBGrid1->setRootIsDecorated(true);
    DBGrid1->setAlternatingRowColors(true);
    // The right-click menu is made of the actions added to the grid below, with no handler of its
    // own.
    DBGrid1->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* tick = new QAction(QStringLiteral("勾选"), DBGrid1);
    tick->setObjectName(QStringLiteral("N_Tick"));
    auto* untick = new QAction(QStringLiteral("不勾选"), DBGrid1);
    untick->setObjectName(QStringLiteral("N_Untick"));
    DBGrid1->addAction(tick);
    DBGrid1->addAction(untick);
    root->addWidget(DBGrid1, 1);
    StatusBar1 = new QLabel;
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setFrameShape(QFrame::StyledPanel);
    root->addWidget(StatusBar1);

    connect(search, &QPushButton::clicked, this, &TSQD_BLForm::BitBtn1Click);
    connect(all, &QPushButton::clicked, this, [this] { SetAllSent(true); });
    connect(none, &QPushButton::clicked, this, [this] { SetAllSent(false); });
    connect(tick, &QAction::triggered, this, [this] { SetCurrentRowSent(true); });
    connect(untick, &QAction::triggered, this, [this] { SetCurrentRowSent(false); });
    connect(submit, &QAction::triggered, this, &TSQD_BLForm::SubmitToPathology);
    connect(printList, &QAction::triggered, this, &TSQD_BLForm::PrintList);
    connect(listButton, &QPushButton::clicked, this, &TSQD_BLForm::PrintList);
    connect(printReq, &QAction::triggered, this, &TSQD_BLForm::PrintRequisitions);
    connect(reqButton, &QPushButton::clicked, this, &TSQD_BLForm::PrintRequisitions);
    connect(designList, &QAction::triggered, this, &TSQD_BLForm::DesignListTemplate);
    connect(designReq, &QAction::triggered, this, &TSQD_BLForm::DesignRequisitionTemplate);
    // itemChanged is also emitted for changes made by code, which is why rowToggled checks
    // m_filling.
    connect(DBGrid1, &QTreeWidget::itemChanged, this, &TSQD_BLForm::rowToggled);
    // Clearing the grid can report a null current item; rowChosen ignores it.
    connect(DBGrid1, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { rowChosen(item); });
    emptyTextCriteria();
}

// Besides the three edits this puts m_mode back to 0 and drops m_keptAccnu, so the next Criteria()
// carries neither. The dates, the exam type and the 已送检 box are not touched.
void TSQD_BLForm::emptyTextCriteria() {
    EdtName->clear();
    edtMzh->clear();
    edtZyh->clear();
    m_mode = 0;
    m_keptAccnu.clear();
}

void TSQD_BLForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // A spontaneous event comes from the window system, for example when a minimised window is
    // restored. Resetting then would throw away the dates and type the user had chosen.
    if (!e->spontaneous())
        FormShow();
}

void TSQD_BLForm::hideEvent(QHideEvent* e) {
    QDialog::hideEvent(e);
    emptyTextCriteria();
}

// Sets up the criteria for each new showing: empty texts, the period PathologyDayPeriod gives for
// today, and the exam types read again. It runs no search itself.
void TSQD_BLForm::FormShow() {
    emptyTextCriteria();
    QDateTime from, to;
    PathologyDayPeriod(sd::Now().date(), &from, &to);
    dps->setDateTime(from);
    dpe->setDateTime(to);
    // The form is reused between showings, so without this the types would be listed twice at the
    // second one.
    SQ_JianChaLeiXing->clear();
    SQ_JianChaLeiXing->addItem(kAnyExamType);
    SQ_JianChaLeiXing->addItems(PermittedExamTypes(database(), stationValues().PermittedExamTypes));
    // Index 0 is kAnyExamType, added before the permitted types.
    SQ_JianChaLeiXing->setCurrentIndex(0);
}

// Reads the controls afresh on each call, so a search and SetAllSent both work from what the
// window shows at that moment.
PathologyCriteria TSQD_BLForm::Criteria() const {
    PathologyCriteria c;
    c.from = dps->dateTime();
    c.to = dpe->dateTime();
    c.examType = SQ_JianChaLeiXing->currentText();
    c.sent = Chk_YiSongJian->isChecked();
    c.name = EdtName->text();
    c.outpatientNo = edtMzh->text();
    c.inpatientNo = edtZyh->text();
    c.mode = m_mode;
    c.keptAccnu = m_keptAccnu;
    return c;
}

void TSQD_BLForm::BitBtn1Click() {
    if (!dm)
        return;
    QString e;
    if (!SearchPathologyList(dm->SQD_BL_Qry, Criteria(), &e)) {
        // Old rows must not stay after a failed search: their stored positions belong to the
        // earlier result.
        DBGrid1->clear();
        StatusBar1->clear();
        sd::ShowStandardError(e, this);
        return;
    }
    fillGrid();
}

// Walks the record set once from the first record. A new day heading starts when the date differs
// from the record before, so the grouping relies on the set being in date order. With records of
// 05-01, 05-01 and 05-02, positions 0 and 1 go under the first heading and 2 under the second.
void TSQD_BLForm::fillGrid() {
    // Setting texts and check states emits itemChanged; without this flag, filling the grid would
    // make rowToggled write sent flags to the database.
    m_filling = true;
    DBGrid1->clear();
    RecordSet& list = dm->SQD_BL_Qry;
    QTreeWidgetItem* group = nullptr;
    QString groupDay;
    // The loop moves the set's cursor, so its position is remembered here and put back afterwards
    // when there was one.
    const int keep = list.RecNo();
    int row = 0;
    for (bool more = list.First(); more; more = list.Next(), ++row) {
        const QDateTime when = DateTimeFromDb(list.Value(QStringLiteral("检查日期")));
        const QString day = when.date().toString(QStringLiteral("yyyy-MM-dd"));
        if (!group || day != groupDay) {
            group = new QTreeWidgetItem(DBGrid1, {QStringLiteral("检查日期: ") + day});
            // Spanning works only on an item already in a tree, which the constructor above has
            // seen to.
            group->setFirstColumnSpanned(true);
            // Enabled only: a heading can be neither selected nor ticked.
            group->setFlags(Qt::ItemIsEnabled);
            groupDay = day;
        }
        auto* item = new QTreeWidgetItem(group);
        for (int c = 0; c < int(std::size(kColumns)); ++c) {
            const QString column = QString::fromUtf8(kColumns[c]);
            // The sent column shows just its check box, so it gets no text.
            if (c == kSentColumn)
                continue;
            if (column == QStringLiteral("检查日期"))
                item->setText(c, when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
            else
                item->setText(c, list.AsString(column));
        }
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // Only the value 1 ticks the box.
        item->setCheckState(kSentColumn, list.AsInteger(QStringLiteral("是否送检")) == 1 ? Qt::Checked : Qt::Unchecked);
        // row advances together with list.Next(), so it is the position rowChosen later gives to
        // MoveTo.
        item->setData(0, kRowRole, row);
        item->setData(0, kStudyRole, list.AsInteger(QStringLiteral("StudyId")));
    }
    if (keep >= 0)
        list.MoveTo(keep);
    DBGrid1->expandAll();
    for (int c = 0; c < DBGrid1->columnCount(); ++c)
        DBGrid1->resizeColumnToContents(c);
    StatusBar1->setText(QStringLiteral("共检索到") + QString::number(list.RecordCount()) +
                        QStringLiteral("条符合条件的记录"));
    m_filling = false;
}

// Adds up the children of the day headings; the headings themselves are not counted.
int TSQD_BLForm::ListedRows() const {
    int n = 0;
    for (int g = 0; g < DBGrid1->topLevelItemCount(); ++g)
        n += DBGrid1->topLevelItem(g)->childCount();
    return n;
}

// Keeps the record set's cursor on the highlighted row. A heading has no parent item and leaves
// the cursor where it was.
void TSQD_BLForm::rowChosen(QTreeWidgetItem* item) {
    if (!dm || !item || !item->parent())
        return;
    dm->SQD_BL_Qry.MoveTo(item->data(0, kRowRole).toInt());
}

// Lets through only a user's change to the box of a study row. Filling the grid, day headings and
// other columns are turned away.
void TSQD_BLForm::rowToggled(QTreeWidgetItem* item, int column) {
    if (m_filling || !item || !item->parent() || column != kSentColumn)
        return;
    // A click on the box writes the flag at once, as an edit of the list would.
    QString e;
    if (!SetSentFlag(database(), item->data(0, kStudyRole).toInt(), item->checkState(kSentColumn) == Qt::Checked,
                     &e))
        sd::ShowStandardError(e, this);
}

// Serves the two context menu actions. The flag is written straight to the database without
// touching the box, so the search is run again to show the result.
void TSQD_BLForm::SetCurrentRowSent(bool sent) {
    QTreeWidgetItem* item = DBGrid1->currentItem();
    if (!item || !item->parent())
        return;
    QString e;
    if (!SetSentFlag(database(), item->data(0, kStudyRole).toInt(), sent, &e)) {
        sd::ShowStandardError(e, this);
        return;
    }
    BitBtn1Click();
}

void TSQD_BLForm::SetAllSent(bool sent) {
    QString e;
    // The write has to come before the 已送检 box is changed, because Criteria() includes that box.
    // With the box clear, 全选 writes with sent = false in the criteria; only then is the box
    // ticked, and the new search looks for sent studies.
    if (!SetSentFlagForSearch(database(), Criteria(), sent, nullptr, &e)) {
        sd::ShowStandardError(e, this);
        return;
    }
    Chk_YiSongJian->setChecked(sent);
    BitBtn1Click();
}

void TSQD_BLForm::SubmitToPathology() {
    // When dm is null, DbReady is not called and why stays empty, so the message has only its
    // first line.
    if (QString why; !dm || !DbReady(database(), &why)) {
        sd::ShowMessage(QStringLiteral("数据连接失败!") + (why.isEmpty() ? QString() : QLatin1Char('\n') + why), this);
        return;
    }
    const MainSettings& s = mainSettings();
    // Submits the record set as the last search left it; the criteria controls play no part.
    const SubmissionResult r = SubmitPathologyList(
        database(), dm->SQD_BL_Qry, {s.PathologyDeptName, s.PathologyDeptCode, Operator().OperatorName, sd::Now()});
    sd::ShowMessage(SubmissionMessage(r), this);
}

// Common end of both print commands. An empty path or a folder also counts as a missing template,
// so the print host is asked only for a file that exists.
void TSQD_BLForm::showPrint(const QString& file) {
    if (!QFileInfo(file).isFile()) {
        sd::ShowMessage(MissingPathologyTemplateText(file), this);
        return;
    }
    // Above this modal window the print view is shown modal too, or it could not be used.
    QString e;
    if (!pathologyPrintHost().ShowPathologyPrint(file, this, &e))
        sd::ShowError(e, QStringLiteral("病理申请单"), this);
}

void TSQD_BLForm::PrintList() {
    showPrint(PathologyListTemplate());
}

void TSQD_BLForm::PrintRequisitions() {
    showPrint(PathologyRequisitionTemplate());
}

void TSQD_BLForm::DesignListTemplate() {
    // The last argument picks the template: false for the list, true for the requisition, as in
    // DesignRequisitionTemplate.
    pathologyPrintHost().DesignPathologyTemplate(this, false);
}

void TSQD_BLForm::DesignRequisitionTemplate() {
    pathologyPrintHost().DesignPathologyTemplate(this, true);
}

// Returns the one form, made at the first call. KeepWithOwner runs only when the form is made, so
// the owner passed to later calls has no effect while the form exists.
TSQD_BLForm* SQD_BLForm(QWidget* owner) {
    if (!g_form) {
        g_form = new TSQD_BLForm;
        KeepWithOwner(g_form, owner);
    }
    return g_form;
}
