/*
 * Shows the templates of one record field, lets the user edit them, and puts the pad's text into
 * that field. OpenFieldTemplates keeps one window, sets target and key on it, then shows it; the
 * show event loads the classes, the templates of the last class, and the first template into the
 * editor. Adding and modifying go through the store and reload the class list, whose current row
 * decides which templates are listed. A hidden line edit holds the guid that Modify and Delete
 * work on. OK checks the target and the examination again, since both can change while the
 * modeless window is open.
 */
#include "reports/templates/fieldtemplatesform.h"
#include "core/editablecombo.h"

#include "core/daylog.h"
#include "core/db/schema.h"
#include "core/rights.h"
#include "core/texttarget.h"
#include "core/workstation.h"
#include "platform/seams.h"
#include "reports/recordsave.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// A QPointer goes back to null when the window is destroyed with its parent, so the next opening
// creates a new one.
QPointer<TMod_form> g_window;

QTableWidget* grid(const char* name, const QStringList& titles) {
    auto* g = new QTableWidget(0, int(titles.size()));
    g->setObjectName(QString::fromUtf8(name));
    g->setHorizontalHeaderLabels(titles);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->verticalHeader()->hide();
    g->horizontalHeader()->setStretchLastSection(true);
    return g;
}

// The template's guid hangs on the item in column 0, which ties a row to its record without
// showing the guid.
constexpr int kGuidRole = Qt::UserRole + 1;

} // namespace

TMod_form::TMod_form(QSqlDatabase mainConnection, QWidget* parent) : QDialog(parent), m_db(std::move(mainConnection)) {
    setObjectName(QStringLiteral("Mod_form"));
    setWindowTitle(QStringLiteral("模板db"));
    setModal(false);
    resize(720, 600);
    auto* v = new QVBoxLayout(this);

    auto* top = new QSplitter;
    auto* left = new QWidget;
    auto* lv = new QVBoxLayout(left);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->addWidget(new QLabel(QStringLiteral("模板分类")));
    m_classes = grid("dbgridclass", {QStringLiteral("模板分类")});
    lv->addWidget(m_classes);
    auto* right = new QWidget;
    auto* rv = new QVBoxLayout(right);
    rv->setContentsMargins(0, 0, 0, 0);
    rv->addWidget(new QLabel(QStringLiteral("模板列表")));
    m_templates = grid("dbgridModList", {QStringLiteral("序号"), QStringLiteral("模板标题")});
    m_templates->setColumnWidth(0, 48);
    rv->addWidget(m_templates);
    top->addWidget(left);
    top->addWidget(right);
    top->setSizes({220, 480});
    v->addWidget(top, 2);

    auto* boxes = new QHBoxLayout;
    boxes->addWidget(new QLabel(QStringLiteral("模板分类")));
    m_class = new QComboBox;
    m_class->setObjectName(QStringLiteral("Cbx_ModClass"));
    MakeComboEditable(m_class);
    m_class->setMinimumWidth(120);
    boxes->addWidget(m_class);
    boxes->addWidget(new QLabel(QStringLiteral("排列序号")));
    m_order = new QLineEdit(QStringLiteral("0"));
    m_order->setObjectName(QStringLiteral("Edt_ModOrder"));
    // The validator lets half-typed text such as "-" or an empty box stand, so order() parses the
    // text again before it is used.
    m_order->setValidator(new QIntValidator(m_order));
    m_order->setMaximumWidth(60);
    boxes->addWidget(m_order);
    boxes->addWidget(new QLabel(QStringLiteral("模板标题")));
    m_title = new QLineEdit;
    m_title->setObjectName(QStringLiteral("Edt_ModTitle"));
    boxes->addWidget(m_title, 1);
    m_guid = new QLineEdit;
    m_guid->setObjectName(QStringLiteral("Edt_ModGuid"));
    m_guid->hide();
    boxes->addWidget(m_guid);
    v->addLayout(boxes);

    auto* head = new QHBoxLayout;
    head->addWidget(new QLabel(QStringLiteral("模板内容")));
    head->addStretch(1);
    auto button = [this](QBoxLayout* l, const char* name, const char* text, auto fn) {
        auto* b = new QPushButton(QString::fromUtf8(text));
        b->setObjectName(QString::fromUtf8(name));
        // Without this, Enter in a line edit of the dialog could press one of the buttons.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, fn);
        l->addWidget(b);
        return b;
    };
    button(head, "Btn_ModAdd", "增加", [this] { AddClick(); });
    button(head, "Btn_ModModify", "修改", [this] { ModifyClick(); });
    button(head, "Btn_ModDelete", "删除", [this] { DeleteClick(); });
    button(head, "Btn_ModRefresh", "刷新", [this] { RefreshClick(); });
    button(head, "Btn_ModClear", "清除", [this] { ClearFieldTemplateEditor(); });
    v->addLayout(head);
    m_pad = new QPlainTextEdit;
    m_pad->setObjectName(QStringLiteral("Memo_ModPad"));
    v->addWidget(m_pad, 2);

    auto* bottom = new QHBoxLayout;
    m_append = new QCheckBox(QStringLiteral("追加"));
    m_append->setObjectName(QStringLiteral("Chk_ModAppend"));
    m_append->setChecked(true);
    bottom->addWidget(m_append);
    bottom->addStretch(1);
    button(bottom, "Btn_ModOk", "确定", [this] { OkClick(); });
    button(bottom, "Btn_ModCancel", "取消", [this] { hide(); });
    v->addLayout(bottom);

    connect(m_classes, &QTableWidget::cellClicked, this, [this] { dbgridclassclick(); });
    // ReadFieldTemplate fills the boxes but only returns the content, which the caller has to put
    // into the pad.
    connect(m_templates, &QTableWidget::cellClicked, this, [this](int row) {
        if (QTableWidgetItem* item = m_templates->item(row, 0))
            m_pad->setPlainText(ReadFieldTemplate(item->data(kGuidRole).toString()));
    });
}

QString TMod_form::HeldGuid() const {
    return m_guid->text();
}

void TMod_form::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Shown again after being hidden: the lists and the pad follow the field it was opened for.
    if (!e->spontaneous())
        RefreshClick();
}

void TMod_form::showClasses(const QStringList& classes) {
    m_classes->setRowCount(0);
    m_class->clear();
    for (const QString& c : classes) {
        const int row = m_classes->rowCount();
        m_classes->insertRow(row);
        m_classes->setItem(row, 0, new QTableWidgetItem(c));
    }
    m_class->addItems(classes);
    // Adding items to an empty combo makes the first one current and puts it in the edit box; this
    // blanks the box again.
    m_class->setEditText(QString());
    // The list ends on its last row, as after reading a result to its end.
    if (!classes.isEmpty())
        m_classes->setCurrentCell(int(classes.size()) - 1, 0);
}

// Reloads the classes and moves the grid to the last one. Moving the current cell in code emits no
// cellClicked, so callers that want the matching templates call dbgridclassclick() next. If the
// statement fails, the old lists stay.
void TMod_form::LoadFieldTemplateClasses(const QString& Type, const QString& Field) {
    bool ok = false;
    QString error;
    const QStringList classes = FieldTemplateStore(m_db).LoadFieldTemplateClasses({Type, Field}, &ok, &error);
    if (!ok) {
        sd::ShowStandardError(error, this);
        return;
    }
    // showClasses() blanks the edit box, so the typed class is kept and put back: after adding a
    // template under a new class, the box still names it.
    const QString typed = m_class->currentText();
    showClasses(classes);
    m_class->setEditText(typed);
}

void TMod_form::LoadFieldTemplates(const QString& Type, const QString& Field, const QString& Class) {
    bool ok = false;
    QString error;
    const QList<FieldTemplateRow> rows = FieldTemplateStore(m_db).LoadFieldTemplates({Type, Field}, Class, &ok, &error);
    // Emptied before the check, so a failed load leaves no rows of the class shown earlier.
    m_templates->setRowCount(0);
    if (!ok) {
        sd::ShowStandardError(error, this);
        return;
    }
    for (const FieldTemplateRow& r : rows) {
        const int row = m_templates->rowCount();
        m_templates->insertRow(row);
        auto* order = new QTableWidgetItem(QString::number(r.order));
        order->setData(kGuidRole, r.guid);
        m_templates->setItem(row, 0, order);
        m_templates->setItem(row, 1, new QTableWidgetItem(r.title));
    }
    if (!rows.isEmpty())
        m_templates->setCurrentCell(0, 1);
}

// Loads one record into the boxes and returns its content for the pad. With no such record the
// boxes and the held guid are blanked, so a later Delete has an empty guid and removes nothing.
QString TMod_form::ReadFieldTemplate(const QString& Guid) {
    QString error;
    const std::optional<FieldTemplateRecord> r = FieldTemplateStore(m_db).ReadFieldTemplate(Guid, &error);
    if (!error.isEmpty())
        sd::ShowStandardError(error, this);
    m_guid->setText(r ? Guid : QString());
    m_class->setEditText(r ? r->cls : QString());
    m_order->setText(r ? QString::number(r->order) : QString());
    m_title->setText(r ? r->title : QString());
    return r ? r->value : QString();
}

void TMod_form::InsertFieldTemplate(const QString& Class, const QString& Title, int Order, const QString& Value) {
    QString error;
    if (FieldTemplateStore(m_db).InsertFieldTemplate(key(), Class, Title, Order, Value, &error).isEmpty()) {
        sd::ShowStandardError(error, this);
        return;
    }
    LoadFieldTemplateClasses(ModFormExamType, ModFormField);
}

void TMod_form::UpdateFieldTemplate(const QString& Guid, const QString& Class, int Order, const QString& Value,
                                    const QString& Title) {
    QString error;
    if (!FieldTemplateStore(m_db).UpdateFieldTemplate(Guid, key(), Class, Order, Value, Title, nullptr, &error)) {
        sd::ShowStandardError(error, this);
        return;
    }
    // A changed class can add one to the list or take the last template from another, so the list
    // is read again.
    LoadFieldTemplateClasses(ModFormExamType, ModFormField);
}

void TMod_form::ClearFieldTemplateEditor() {
    m_class->setEditText(QString());
    m_title->clear();
    m_order->setText(QStringLiteral("0"));
    m_pad->clear();
}

// Works from the grid's current row rather than a clicked cell, so other handlers can call it
// after a reload. A row below 0 means there is no current cell.
void TMod_form::dbgridclassclick() {
    const int row = m_classes->currentRow();
    if (m_classes->rowCount() == 0 || row < 0)
        return;
    LoadFieldTemplates(ModFormExamType, ModFormField, m_classes->item(row, 0)->text());
}

void TMod_form::RefreshClick() {
    // Checked before anything is cleared, so with the database down the lists and the pad keep
    // their content.
    if (QString down; !EnsureDbConnection(m_db, &down)) {
        sd::ShowStandardError(DbDownText(down), this);
        return;
    }
    // Must come before the class load, which puts back whatever the class box holds; a leftover
    // class would otherwise survive it.
    ClearFieldTemplateEditor();
    LoadFieldTemplateClasses(ModFormExamType, ModFormField);
    if (m_classes->rowCount() == 0) {
        m_templates->setRowCount(0);
        return;
    }
    dbgridclassclick();
    if (m_templates->rowCount() > 0)
        m_pad->setPlainText(ReadFieldTemplate(m_templates->item(0, 0)->data(kGuidRole).toString()));
}

// Reports bad input itself, so callers just stop on an empty result. "007" gives 7; an empty box
// gives the message.
std::optional<int> TMod_form::order() {
    const std::optional<int> n = ParseFieldTemplateOrder(m_order->text());
    if (!n)
        sd::ShowStandardError(QStringLiteral("'%1' 不是有效的整数").arg(m_order->text()), this);
    return n;
}

void TMod_form::AddClick() {
    const std::optional<int> n = order();
    if (!n)
        return;
    InsertFieldTemplate(m_class->currentText(), m_title->text(), *n, m_pad->toPlainText());
    // After a successful insert the reload has left the grid on the last class, so that class is
    // listed, whichever class the new template has.
    dbgridclassclick();
}

void TMod_form::ModifyClick() {
    const std::optional<int> n = order();
    if (!n)
        return;
    // Used twice, to address the row and to read it back, so the editor ends up showing what was
    // stored.
    const QString guid = m_guid->text();
    UpdateFieldTemplate(guid, m_class->currentText(), *n, m_pad->toPlainText(), m_title->text());
    dbgridclassclick();
    m_pad->setPlainText(ReadFieldTemplate(guid));
}

void TMod_form::DeleteClick() {
    QString error;
    // The store counts an empty guid as success, so with no record held the button just refreshes.
    if (!FieldTemplateStore(m_db).DeleteFieldTemplate(m_guid->text(), &error)) {
        sd::ShowStandardError(error, this);
        return;
    }
    RefreshClick();
}

bool TMod_form::OkClick() {
    QString refusal;
    if (!writeTarget(&refusal)) {
        sd::ShowWarning(refusal, windowTitle(), this);
        return false;
    }
    Q_EMIT targetWritten(ModFormTargetName);
    hide();
    return true;
}

TMod_form* FieldTemplateWindow() {
    return g_window;
}

// Replaces the earlier binding. Deleting the old context object drops the renumbering connection
// made with it, so handlers do not pile up with each opening.
void TMod_form::BindToExamination(const BoundStudy& exam) {
    delete m_binding;
    m_bound = exam;
    m_binding = new QObject(this);
    // Bound to none, the first examination coming into hand closes it as well: it was not opened
    // for that patient.
    WhenExamInHandLeaves(m_binding, exam.StudyId, [this] {
        if (isVisible()) {
            DayLogWrite(QStringLiteral("另一病例已打开，字段模板窗口关闭: ") + BoundStudyLabel(m_bound));
            hide();
        }
    });
    connect(&ExamInHandChanges(), &ExamInHandNotifier::renumbered, m_binding,
            [this](int studyId, const QString&, const QString& to) {
                // Same study under a new accession number: the stored copy follows, as later
                // checks and messages are given that copy.
                if (studyId == m_bound.StudyId)
                    m_bound.Accession = to;
            });
}

// Key and target are set before show(), because the show event loads the lists from them. The form
// of the first opening becomes the window's parent; a later opening changes TargetForm, not the
// parent.
TMod_form* OpenFieldTemplates(const FieldTemplateRequest& r) {
    if (!g_window)
        g_window = new TMod_form(MainDb(), r.targetForm);
    TMod_form* w = g_window;
    w->TargetForm = r.targetForm;
    w->BindToExamination(BindToExamInHand());
    w->ModFormTargetName = r.targetName;
    w->ModFormTargetClass = r.kind;
    w->ModFormExamType = r.examType;
    w->ModFormField = r.field;
    w->TextPad()->setPlainText(r.text);
    w->setWindowTitle(QStringLiteral("模板:%1-%2输入").arg(r.examType, r.field));
    // Raising sends no show event, so a visible window keeps its lists and boxes as they were.
    if (w->isVisible()) {
        w->raise();
        w->activateWindow();
    } else {
        w->show();
    }
    return w;
}

// refusal must not be null. The checks go from the target's existence through writable() and
// EditAllowed() to the examination. For a record field, a window bound to no examination is
// refused once one is in hand or opening; a bound window is refused unless its examination still
// stands.
bool TMod_form::writeTarget(QString* refusal) {
    TextTarget* target = FindTextTarget(TargetForm, ModFormTargetName);
    const std::optional<TextTargetKind> kind = TextTargetKindFromTag(ModFormTargetClass);
    if (!target || !kind) {
        *refusal = QStringLiteral("找不到要写入的字段: ") + ModFormTargetName;
        return false;
    }
    // A field of the examination record takes text only while the record may be changed.
    if (!target->writable()) {
        *refusal = (target->boundField() || TextTargetKindIsBound(*kind)) && !EditAllowed()
                       ? kSaveRefusedText
                       : QStringLiteral("该字段当前不能修改");
        return false;
    }
    if (TextTargetKindIsBound(*kind) && !EditAllowed()) {
        *refusal = kSaveRefusedText;
        return false;
    }
    // A record field shows the examination in hand now: it takes the text only when that is the
    // examination the window was opened for.
    if ((target->boundField() || TextTargetKindIsBound(*kind)) &&
        (m_bound.IsEmpty() ? !ExamInHand().Held().IsEmpty() || ExamInHand().Opening()
                           : !BoundStudyStands(m_bound))) {
        *refusal = m_bound.IsEmpty() ? QString(kNotInHandText) : BoundStudyGoneText(m_bound);
        return false;
    }
    // Every kind takes its text whole: a memo as its lines, an edit or list box as its text.
    return target->setText(FieldTemplateResult(m_append->isChecked(), target->text(), m_pad->toPlainText()));
}
