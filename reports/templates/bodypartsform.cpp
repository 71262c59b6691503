/*
 * Builds two modal dialogs on top of the body-part functions: a picker with checkable names and
 * the table editor opened from its context menu. When shown, the picker rebuilds its list, takes
 * the record's texts from the host and checks the matching items; from then on each check change
 * rebuilds both text boxes, and OK hands the box texts back to the host. The editor reloads its
 * grid when shown and after its writes, and finds the row to change through the grid's current
 * row. Both read the type filter from the shared dm object, and m_filling keeps the picker's own
 * list changes from being taken for the user's.
 */
#include "reports/templates/bodypartsform.h"

#include "core/dm.h"
#include "core/rights.h"
#include "platform/seams.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Takes a layout, not a parent: the button gets its parent once the layout is installed in the
// dialog. With autoDefault off, Enter in a line edit does not press one of these buttons.
QPushButton* button(QBoxLayout* l, const char* name, const char* text) {
    auto* b = new QPushButton(QString::fromUtf8(text));
    b->setObjectName(QString::fromUtf8(name));
    b->setAutoDefault(false);
    l->addWidget(b);
    return b;
}

// Without a dm object the filter counts as off, so all types are listed.
bool filterOn() {
    return dm && dm->BodyPartTypeFilter;
}

} // namespace

// ---- the editor ----

TEdtJCBWForm::TEdtJCBWForm(QSqlDatabase db, BodyPartPickerHost host, QWidget* parent)
    : QDialog(parent), m_db(std::move(db)), m_host(std::move(host)) {
    setObjectName(QStringLiteral("EdtJCBWForm"));
    setWindowTitle(QStringLiteral("修改检查部位"));
    resize(620, 460);
    auto* v = new QVBoxLayout(this);
    // The five columns must match the cell order in LoadBodyPartRows.
    m_grid = new QTableWidget(0, 5);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setHorizontalHeaderLabels({QStringLiteral("代码"), QStringLiteral("脏器"), QStringLiteral("费用"),
                                       QStringLiteral("检查类型"), QStringLiteral("显示顺序")});
    // The grid is for choosing only; changes go through the boxes below, so that they pass the
    // input checks.
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setStretchLastSection(true);
    v->addWidget(m_grid, 1);
    auto* boxes = new QGridLayout;
    // Each box takes two grid columns, label then edit: index 2 uses columns 4 and 5.
    auto box = [&boxes](int col, const char* label, const char* name) {
        boxes->addWidget(new QLabel(QString::fromUtf8(label)), 0, col * 2);
        auto* e = new QLineEdit;
        e->setObjectName(QString::fromUtf8(name));
        boxes->addWidget(e, 0, col * 2 + 1);
        return e;
    };
    m_name = box(0, "脏器", "Edt_Organ");
    m_fee = box(1, "费用", "Edt_Fee");
    m_code = box(2, "代码", "Edt_Code");
    m_order = box(3, "顺序", "Edt_Order");
    v->addLayout(boxes);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    connect(button(buttons, "Btn_Add", "增加"), &QPushButton::clicked, this, &TEdtJCBWForm::AddClick);
    connect(button(buttons, "Btn_Modify", "修改"), &QPushButton::clicked, this, &TEdtJCBWForm::ModifyClick);
    connect(button(buttons, "Btn_Delete", "删除"), &QPushButton::clicked, this, &TEdtJCBWForm::DeleteClick);
    connect(button(buttons, "Btn_Ok", "确定"), &QPushButton::clicked, this, &QDialog::accept);
    v->addLayout(buttons);
    connect(m_grid, &QTableWidget::cellClicked, this, [this](int row) { GridClick(row); });
}

void TEdtJCBWForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Spontaneous show events come from the window system, such as restoring a minimised window,
    // and must not reload the grid.
    if (e->spontaneous())
        return;
    QString value;
    // The stored setting replaces the one in dm only when it could be read; any value other than
    // the "on" text then turns the filter off. This has to happen before the load below, which
    // uses the filter.
    if (m_host.readConfig && m_host.readConfig(kBodyPartFilterName, value) && dm)
        dm->BodyPartTypeFilter = value == BodyPartFilterValue(true);
    LoadBodyPartRows();
}

void TEdtJCBWForm::LoadBodyPartRows() {
    bool ok = false;
    QString error;
    // Taken before m_rows is replaced, because currentId looks the current grid row up in the old
    // rows.
    const int keep = currentId();
    // The leading :: selects the free function; without it the name would resolve to this method.
    m_rows = ::LoadBodyPartRows(m_db, filterOn(), m_host.examType ? m_host.examType() : QString(), &ok, &error);
    if (!ok)
        sd::ShowStandardError(error, this);
    // The rows are added again in the order of m_rows, so a grid row number is also an index into
    // m_rows. currentId and GridClick rely on this, so the grid must not be sorted on its own.
    // After a failed load both are empty.
    m_grid->setRowCount(0);
    for (const BodyPartRecord& r : m_rows) {
        const int row = m_grid->rowCount();
        m_grid->insertRow(row);
        const QStringList cells = {r.code, r.name, r.fee, r.examType, QString::number(r.order)};
        for (int c = 0; c < cells.size(); ++c)
            m_grid->setItem(row, c, new QTableWidgetItem(cells.at(c)));
        // Finds the earlier row by id, since its position may have changed. Setting the cell from
        // code emits no cellClicked, so the texts in the boxes stay as typed.
        if (r.id == keep)
            m_grid->setCurrentCell(row, 1);
    }
}

// Gives 0 when no row is current, and the callers treat 0 as "nothing chosen".
int TEdtJCBWForm::currentId() const {
    const int row = m_grid->currentRow();
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).id : 0;
}

void TEdtJCBWForm::GridClick(int row) {
    if (row < 0 || row >= m_rows.size())
        return;
    const BodyPartRecord& r = m_rows.at(row);
    // An empty value leaves its box as it is.
    if (!r.name.isEmpty())
        m_name->setText(r.name);
    if (!r.fee.isEmpty())
        m_fee->setText(r.fee);
    if (!r.code.isEmpty())
        m_code->setText(r.code);
    // The order is a number with no empty state, so it is shown even when it is 0.
    m_order->setText(QString::number(r.order));
}

BodyPartInput TEdtJCBWForm::input() const {
    return {m_name->text(), m_fee->text(), m_code->text(), m_order->text()};
}

void TEdtJCBWForm::AddClick() {
    // Empty boxes are ignored without a message. A box holding only blanks passes this test and is
    // refused with a message by AddBodyPart.
    if (m_name->text().isEmpty() || m_fee->text().isEmpty())
        return;
    QString error;
    if (!AddBodyPart(m_db, input(), m_host.examType ? m_host.examType() : QString(), &error)) {
        sd::ShowStandardError(error, this);
        // The grid is not reloaded and the boxes keep their texts, so the entry can be corrected
        // and sent again.
        return;
    }
    LoadBodyPartRows();
}

void TEdtJCBWForm::ModifyClick() {
    const int id = currentId();
    if (m_name->text().isEmpty() || m_fee->text().isEmpty() || id == 0)
        return;
    QString error;
    if (!UpdateBodyPart(m_db, id, input(), m_host.examType ? m_host.examType() : QString(), &error))
        sd::ShowStandardError(error, this);
    // Reloads after a failure too: one cause is that the row has been deleted elsewhere, and the
    // reload then removes it from the grid.
    LoadBodyPartRows();
}

void TEdtJCBWForm::DeleteClick() {
    const int id = currentId();
    if (id == 0)
        return;
    QString error;
    if (!DeleteBodyPart(m_db, id, &error))
        sd::ShowStandardError(error, this);
    // The deleted id is not found again in the reload, so no row is made current by it.
    LoadBodyPartRows();
}

// ---- the picker ----

TJCBWForm::TJCBWForm(QSqlDatabase db, BodyPartPickerHost host, QWidget* parent)
    : QDialog(parent), m_db(std::move(db)), m_host(std::move(host)) {
    setObjectName(QStringLiteral("JCBWForm"));
    setWindowTitle(QStringLiteral("检查项目"));
    resize(460, 480);
    auto* v = new QVBoxLayout(this);
    v->addWidget(new QLabel(QStringLiteral("检查项目")));
    m_list = new QListWidget;
    m_list->setObjectName(QStringLiteral("CheckListBox1"));
    m_list->setWordWrap(true);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // With this policy Qt builds the context menu from the actions added to the list, so no menu
    // code is needed.
    m_list->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* edit = new QAction(QStringLiteral("修改检查部位"), m_list);
    edit->setObjectName(QStringLiteral("N_EditBodyParts"));
    m_list->addAction(edit);
    v->addWidget(m_list, 1);
    auto* names = new QHBoxLayout;
    m_names = new QLineEdit;
    m_names->setObjectName(QStringLiteral("Edt_Parts"));
    names->addWidget(m_names, 1);
    v->addLayout(names);
    auto* codes = new QHBoxLayout;
    codes->addWidget(new QLabel(QStringLiteral("项目代码")));
    m_codes = new QLineEdit;
    m_codes->setObjectName(QStringLiteral("Edt_Codes"));
    codes->addWidget(m_codes, 1);
    v->addLayout(codes);
    auto* bottom = new QHBoxLayout;
    m_filter = new QCheckBox(QStringLiteral("过滤检查类型"));
    m_filter->setObjectName(QStringLiteral("Chk_TypeFilter"));
    bottom->addWidget(m_filter);
    bottom->addStretch(1);
    connect(button(bottom, "Btn_Reset", "重选"), &QPushButton::clicked, this, &TJCBWForm::ResetClick);
    connect(button(bottom, "Btn_Ok", "确定"), &QPushButton::clicked, this, &TJCBWForm::OkClick);
    connect(button(bottom, "Btn_Cancel", "取消"), &QPushButton::clicked, this, &QDialog::reject);
    v->addLayout(bottom);

    // itemChanged also fires when code sets a check state or flags, hence the test of m_filling.
    connect(m_list, &QListWidget::itemChanged, this, [this] {
        if (!m_filling)
            RecomputeBoxes();
    });
    // clicked, unlike toggled, comes only from a click and not from setChecked, so setting the box
    // from code does not start the rights check.
    connect(m_filter, &QCheckBox::clicked, this, &TJCBWForm::FilterClick);
    connect(edit, &QAction::triggered, this, &TJCBWForm::EditBodyParts);
}

void TJCBWForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // A restored window must keep the user's current checks, so only a real opening goes on.
    if (e->spontaneous())
        return;
    ResetClick();
    // Taking over the stored value writes nothing.
    {
        const QSignalBlocker block(m_filter);
        m_filter->setChecked(filterOn());
    }
    LoadBodyParts();
    // The record's texts are set after ResetClick, which would overwrite them with empty ones, and
    // before the matching items are checked from them.
    m_names->setText(m_host.fieldText ? m_host.fieldText(QStringLiteral("检查部位")) : QString());
    m_codes->setText(m_host.fieldText ? m_host.fieldText(QStringLiteral("HisItemId")) : QString());
    // Checking runs under m_filling, so both boxes keep the record's own texts, including a name
    // the list does not hold. The next check change by the user rebuilds the boxes from the
    // checked items, and such a name is then gone.
    CheckPartsByName(m_names->text());
}

void TJCBWForm::LoadBodyParts() {
    // Without the guard, each item's flags and check state would start a recomputation while the
    // list is half built.
    m_filling = true;
    m_list->clear();
    bool ok = false;
    QString error;
    for (const QString& name :
         ::LoadBodyParts(m_db, filterOn(), m_host.examType ? m_host.examType() : QString(), &ok, &error)) {
        // Passing the list to the constructor appends the item and gives the list ownership.
        auto* item = new QListWidgetItem(name, m_list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Needed for more than the value: Qt draws the check box only once a check state has been
        // set.
        item->setCheckState(Qt::Unchecked);
    }
    m_filling = false;
    if (!ok)
        sd::ShowStandardError(error, this);
}

void TJCBWForm::CheckPartsByName(const QString& Names) {
    QStringList items;
    // Collected in row order, so the indexes returned below are list rows. Items without a match
    // are left as they are, not unchecked.
    for (int i = 0; i < m_list->count(); ++i)
        items << m_list->item(i)->text();
    m_filling = true;
    for (int i : ::CheckPartsByName(items, Names))
        m_list->item(i)->setCheckState(Qt::Checked);
    m_filling = false;
}

void TJCBWForm::ResetClick() {
    // Holds back the recomputation for the single items; one call at the end does the work for
    // all.
    m_filling = true;
    for (int i = 0; i < m_list->count(); ++i)
        m_list->item(i)->setCheckState(Qt::Unchecked);
    m_filling = false;
    RecomputeBoxes();
}

// Replaces whatever was typed into the boxes. With 肝 (code "A1") and 胆 (no code) checked, the
// boxes become "肝|胆" and "A1".
void TJCBWForm::RecomputeBoxes() {
    QStringList names, codes;
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->checkState() == Qt::Checked) {
            names << m_list->item(i)->text();
            // One lookup for each checked item, through dm when it exists, else on this dialog's
            // own connection with the host's type.
            codes << (dm ? dm->ReadOrganCode(m_list->item(i)->text())
                         : ReadOrganCodeOn(m_db, m_list->item(i)->text(),
                                           m_host.examType ? m_host.examType() : QString()));
        }
    const PickedBodyParts p = JoinPickedBodyParts(names, codes);
    m_names->setText(p.names);
    m_codes->setText(p.codes);
}

void TJCBWForm::OkClick() {
    // Edit state comes before the picks are filed. The host's functions may be unset, so each is
    // tested before it is called.
    if (EditAllowed() && m_host.recordOpen && m_host.recordOpen() && m_host.editRecord)
        m_host.editRecord();
    // Passes the box texts rather than the check states, so changes typed by hand count.
    if (m_host.applyPicked)
        m_host.applyPicked(m_host.fieldText ? m_host.fieldText(QStringLiteral("hbSQDid")) : QString(),
                           m_names->text(), m_codes->text());
    accept();
}

void TJCBWForm::FilterClick(bool checked) {
    // The filter holds for every workstation of the site.
    if (!CheckRight(Right::Settings, this)) {
        // The box has already flipped when clicked arrives, so a refusal has to turn it back.
        const QSignalBlocker block(m_filter);
        m_filter->setChecked(!checked);
        return;
    }
    if (dm)
        dm->BodyPartTypeFilter = checked;
    // If storing fails, the box and dm both return to the previous value, so they do not differ
    // from the stored one. Without a writeConfig function the choice lives in dm alone.
    if (m_host.writeConfig && !m_host.writeConfig(kBodyPartFilterName, BodyPartFilterValue(checked))) {
        const QSignalBlocker block(m_filter);
        m_filter->setChecked(!checked);
        if (dm)
            dm->BodyPartTypeFilter = !checked;
    }
}

void TJCBWForm::EditBodyParts() {
    // The fee table is the site's: changing it needs the settings right.
    if (!CheckRight(Right::Settings, this))
        return;
    // The editor gets its own copies of the connection handle and the host, and is destroyed with
    // the picker as its parent.
    if (!m_editor)
        m_editor = new TEdtJCBWForm(m_db, m_host, this);
    m_editor->exec();
}
