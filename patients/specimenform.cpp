/*
 * Runs the dialog that lists the specimens of one examination, lets the operator add, change and
 * delete them, and stores the pathology serial and a specimen summary on closing. SetStudy has to
 * come before the window is shown, because showEvent leads to FormShow, which reads everything for
 * m_study. Adds, edits and deletes reach the database at once and are followed by a fresh read
 * into m_rows and the grid, while the serial field and the summary wait for done. There
 * m_readFailed, m_closing and m_examLeft decide whether anything is written and whether the
 * operator may keep the window open.
 */
#include "patients/specimenform.h"

#include "core/db/query.h"
#include "core/dm.h"
#include "core/failuretext.h"
#include "platform/seams.h"

#include <QAction>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kDefaultUnit = QStringLiteral("块");

// Fetched anew for each use. Without a data module the result is a default-constructed, invalid
// handle, so a caller gets a database error to report and not a null pointer.
QSqlDatabase database() {
    return dm ? dm->mainConnection() : QSqlDatabase();
}

// Hands back the same pointer with its own type, so a widget or action can be created, named and
// assigned in one expression.
template <class W> W* named(W* w, const char* name) {
    w->setObjectName(QString::fromUtf8(name));
    return w;
}

} // namespace

TFormSongJianBiaoBen::TFormSongJianBiaoBen(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormSongJianBiaoBen"));
    setWindowTitle(QStringLiteral("送检标本"));
    resize(820, 560);
    auto* root = new QVBoxLayout(this);

    auto* info = named(new QGroupBox(QStringLiteral("病人基本信息")), "GroupStudy");
    auto* ih = new QHBoxLayout(info);
    auto value = [&](const char* caption, const char* name) {
        ih->addWidget(new QLabel(QString::fromUtf8(caption)));
        auto* l = named(new QLabel, name);
        l->setMinimumWidth(60);
        ih->addWidget(l);
        return l;
    };
    LblAccnu = value("检查号:", "LblAccnu");
    LblName = value("姓名:", "LblName");
    LblSex = value("性别:", "LblSex");
    LblAge = value("年龄:", "LblAge");
    LblType = value("检查类型:", "LblType");
    ih->addStretch(1);
    root->addWidget(info);

    auto* middle = new QHBoxLayout;
    auto* specimens = named(new QGroupBox(QStringLiteral("标本信息")), "GroupSpecimens");
    auto* sv = new QVBoxLayout(specimens);
    DBGrid1 = named(new QTableWidget(0, 6), "DBGrid1");
    // The column order here has to match the cells list in reloadSpecimens, which fills the
    // columns by position.
    DBGrid1->setHorizontalHeaderLabels({QStringLiteral("id"), QStringLiteral("标本编号"),
                                        QStringLiteral("标本名称"), QStringLiteral("采取部位"),
                                        QStringLiteral("数量"), QStringLiteral("单位")});
    // The id column is only carried along. Handlers take the id from m_rows by row number, which
    // works because grid row r is m_rows[r]; sorting the grid by itself would break that pairing.
    DBGrid1->setColumnHidden(0, true);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->verticalHeader()->hide();
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    // With this policy Qt builds the pop-up menu from the actions added to the widget, so no menu
    // object is needed.
    DBGrid1->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* edit = named(new QAction(QStringLiteral("修改"), DBGrid1), "N_EditSpecimen");
    auto* del = named(new QAction(QStringLiteral("删除"), DBGrid1), "N_DeleteSpecimen");
    DBGrid1->addAction(edit);
    DBGrid1->addAction(del);
    sv->addWidget(DBGrid1);
    middle->addWidget(specimens, 3);

    auto* templates = named(new QGroupBox(QStringLiteral("常用模板")), "GroupTemplates");
    auto* tv = new QVBoxLayout(templates);
    ListTemplates = named(new QListWidget, "ListTemplates");
    ListTemplates->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* delTemplate = named(new QAction(QStringLiteral("删除"), ListTemplates), "N_DeleteTemplate");
    ListTemplates->addAction(delTemplate);
    tv->addWidget(ListTemplates);
    middle->addWidget(templates, 2);
    root->addLayout(middle, 1);

    auto* ops = named(new QGroupBox(QStringLiteral("操作")), "GroupOps");
    auto* og = new QGridLayout(ops);
    // Each field takes two grid columns, caption then editor: col 2 puts the caption in column 4
    // and the editor in column 5. Three fields per row therefore make the six columns that the
    // button row spans.
    auto field = [&](int row, int col, const char* caption, const char* name) {
        og->addWidget(new QLabel(QString::fromUtf8(caption)), row, col * 2);
        auto* e = named(new QLineEdit, name);
        og->addWidget(e, row, col * 2 + 1);
        return e;
    };
    EdtBBNum = field(0, 0, "标本编号:", "EdtBBNum");
    EdtBBName = field(0, 1, "标本名称:", "EdtBBName");
    EdtBBPart = field(0, 2, "采取部位:", "EdtBBPart");
    EdtBBCont = field(1, 0, "数量:", "EdtBBCont");
    // The validator limits typing only. Text put in with setText, as GridClick does, bypasses it,
    // and an empty field is still possible, so entrySpecimen converts and checks again.
    EdtBBCont->setValidator(new QIntValidator(0, 999999, EdtBBCont));
    EdtBBUnit = field(1, 1, "单位:", "EdtBBUnit");
    EdtBBUnit->setText(kDefaultUnit);
    EdtBLSQDLSNo = field(2, 0, "病理申请单当日流水号:", "EdtBLSQDLSNo");
    auto* buttons = new QHBoxLayout;
    auto button = [&](const char* caption, const char* name) {
        auto* b = named(new QPushButton(QString::fromUtf8(caption)), name);
        buttons->addWidget(b);
        return b;
    };
    BtnAdd = button("新增", "BtnAdd");
    BtnSaveEdit = button("保存修改记录", "BtnSaveEdit");
    // Visible only while a row is being edited: EditRowClick shows it, SaveEditClick and FormShow
    // hide it.
    BtnSaveEdit->hide();
    BtnSaveTemplate = button("保存到模板", "BtnSaveTemplate");
    BtnClear = button("清空", "BtnClear");
    BtnAutoSerial = button("自动生成", "BtnAutoSerial");
    buttons->addStretch(1);
    BtnSaveExit = button("保存并退出", "BtnSaveExit");
    og->addLayout(buttons, 3, 0, 1, 6);
    root->addWidget(ops);

    connect(BtnAdd, &QPushButton::clicked, this, &TFormSongJianBiaoBen::AddClick);
    connect(BtnSaveEdit, &QPushButton::clicked, this, &TFormSongJianBiaoBen::SaveEditClick);
    connect(BtnSaveTemplate, &QPushButton::clicked, this, &TFormSongJianBiaoBen::SaveTemplateClick);
    connect(BtnClear, &QPushButton::clicked, this, &TFormSongJianBiaoBen::ClearClick);
    connect(BtnAutoSerial, &QPushButton::clicked, this, &TFormSongJianBiaoBen::AutoSerialClick);
    // No separate save step is connected here: accept calls the virtual done, and the writing
    // happens there, just as when the window is closed with its title bar button.
    connect(BtnSaveExit, &QPushButton::clicked, this, &QDialog::accept);
    connect(DBGrid1, &QTableWidget::cellClicked, this, [this](int row, int) { GridClick(row); });
    connect(edit, &QAction::triggered, this, &TFormSongJianBiaoBen::EditRowClick);
    connect(del, &QAction::triggered, this, &TFormSongJianBiaoBen::DeleteRowClick);
    connect(ListTemplates, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* i) { TemplateClick(ListTemplates->row(i)); });
    connect(ListTemplates, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* i) { TemplateDoubleClick(ListTemplates->row(i)); });
    connect(delTemplate, &QAction::triggered, this, &TFormSongJianBiaoBen::DeleteTemplateClick);
}

void TFormSongJianBiaoBen::SetStudy(const BoundStudy& exam, const QString& Name, const QString& ExamType,
                                    const QString& Age, const QString& Sex) {
    const QString Accnu = exam.Accession.trimmed();
    // Filled by position in the member order of SpecimenStudy, where all the texts are QString, so
    // a swapped pair would compile unnoticed.
    m_study = {Accnu, Name, ExamType, Age, Sex, exam};
    // The binding object is the context of the deferred close below. Deleting it drops a close
    // still pending for the previous examination, which would otherwise hit the window after it
    // was given a new one.
    delete m_binding;
    m_binding = new QObject(this);
    if (!exam.IsEmpty())
        WhenExamInHandLeaves(m_binding, exam.StudyId, [this] {
            // After the step that changed the examination in hand, never inside it.
            QTimer::singleShot(0, m_binding, [this] {
                // The flag must be set before reject, because done reads it to decide whether the
                // operator may still stay in the window. A hidden window has nothing to close.
                if (isVisible()) {
                    m_examLeft = true;
                    reject();
                }
            });
        });
    m_rows.clear();
    m_editId = -1;
    m_deleted = false;
    DBGrid1->setRowCount(0);
    LblAccnu->setText(Accnu);
    LblName->setText(Name);
    LblSex->setText(Sex);
    LblAge->setText(Age);
    LblType->setText(ExamType);
    EdtBBNum->clear();
    EdtBBName->clear();
    EdtBBPart->clear();
    EdtBBCont->clear();
}

// Spontaneous show events come from the window system, for instance when a minimised window is
// restored. Loading again then would wipe half-typed entries and the serial, so only a show made
// by the program counts.
void TFormSongJianBiaoBen::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (!e->spontaneous())
        FormShow();
}

// Puts the default unit back, unlike ClearClick, and leaves the serial field alone; FormShow
// clears that one itself.
void TFormSongJianBiaoBen::emptyEntryFields() {
    EdtBBNum->clear();
    EdtBBName->clear();
    EdtBBPart->clear();
    EdtBBCont->clear();
    EdtBBUnit->setText(kDefaultUnit);
}

// The state flags are reset first, since a window shown a second time still has m_closing set from
// its last closing and done would then skip the writes.
void TFormSongJianBiaoBen::FormShow() {
    m_closing = false;
    m_examLeft = false;
    m_deleted = false;
    m_editId = -1;
    BtnSaveEdit->hide();
    BtnAdd->setEnabled(true);
    BtnClear->setEnabled(true);
    emptyEntryFields();
    EdtBLSQDLSNo->clear();
    // What cannot be read is not shown as "nothing": the window says so and goes, writing nothing
    // (an empty list and serial would otherwise be stored over the examination's own at closing).
    QString e;
    // The second read is skipped when the first fails, so e keeps the reason of the first failure.
    m_readFailed = !reloadSpecimens(false, &e) || !reloadTemplates(false, &e);
    QSqlDatabase db = database();
    QString serial;
    if (!m_readFailed) {
        serial = ReadSavedSerial(db, m_study.Accnu, &e);
        // An empty serial has two meanings, none saved or read failed, and only the error text
        // tells them apart. Taking a failure for "none" would draw a new serial over the saved
        // one.
        m_readFailed = !e.isEmpty();
    }
    if (m_readFailed) {
        sd::ShowError(FailureText(QStringLiteral("本检查的送检标本未能读取"),
                                  QStringLiteral("窗口已关闭，没有保存任何内容，请稍后重试"), e),
                      windowTitle(), this);
        // Deferred because this runs inside the show event; the window is closed once control is
        // back in the event loop. With m_readFailed set, done writes nothing.
        QTimer::singleShot(0, this, [this] { reject(); });
        return;
    }
    if (serial.trimmed().isEmpty())
        serial = DrawSerial(db, m_study.Accnu);
    EdtBLSQDLSNo->setText(serial);
}

bool TFormSongJianBiaoBen::reloadSpecimens(bool tell, QString* error) {
    QString e;
    if (!dm || !ReloadSpecimens(dm->Qry_BiaoBen, m_study.Accnu, &e)) {
        // The list shown stays as it was.
        if (e.isEmpty())
            e = DbDownText(QStringLiteral("没有数据库连接"));
        if (tell)
            sd::ShowStandardError(e, this);
        if (error)
            *error = e;
        return false;
    }
    // Copies the rows out of the shared record set, so the grid handlers work on m_rows and do not
    // depend on where the set's cursor stands.
    m_rows = SpecimensOf(dm->Qry_BiaoBen);
    DBGrid1->setRowCount(int(m_rows.size()));
    for (int r = 0; r < m_rows.size(); ++r) {
        const Specimen& s = m_rows.at(r);
        const QStringList cells = {QString::number(s.id),    s.number, s.name, s.part,
                                   QString::number(s.count), s.unit};
        for (int c = 0; c < cells.size(); ++c)
            DBGrid1->setItem(r, c, new QTableWidgetItem(cells.at(c)));
    }
    // Gives the pop-up actions a current row straight after a reload: they act on the first
    // specimen until another one is picked.
    if (!m_rows.isEmpty())
        DBGrid1->selectRow(0);
    return true;
}

bool TFormSongJianBiaoBen::reloadTemplates(bool tell, QString* error) {
    QString e;
    const QList<SpecimenTemplate> templates = ListSpecimenTemplates(database(), m_study.ExamType, &e);
    // The error text is the test, because an empty list is also the normal answer for a type
    // without templates. Returning before the assignment keeps the old list and its widget in
    // step.
    if (!e.isEmpty()) {
        if (tell)
            sd::ShowStandardError(e, this);
        if (error)
            *error = e;
        return false;
    }
    m_templates = templates;
    ListTemplates->clear();
    for (const SpecimenTemplate& t : m_templates) {
        // Passing the list as parent appends the item, so item order follows m_templates and a
        // list row can be used as an index into it.
        auto* item = new QListWidgetItem(t.ListText(), ListTemplates);
        item->setData(Qt::UserRole, t.id);
    }
    return true;
}

// Fills s from the entry fields but leaves its id at the default; SaveEditClick passes the id
// separately. An empty quantity counts as 0, and text that is not a whole number is refused with a
// warning.
bool TFormSongJianBiaoBen::entrySpecimen(Specimen* s) {
    bool ok = true;
    const QString count = EdtBBCont->text().trimmed();
    s->count = count.isEmpty() ? 0 : count.toInt(&ok);
    if (!ok) {
        sd::ShowWarning(QStringLiteral("数量必须是数字"), windowTitle(), this);
        return false;
    }
    s->number = EdtBBNum->text();
    s->name = EdtBBName->text();
    s->part = EdtBBPart->text();
    s->unit = EdtBBUnit->text();
    return true;
}

// Asked before each specimen insert, update and delete, since the window closes itself only on a
// later turn of the event loop. closingSteps asks BoundStudyStands directly because it stores the
// refusal and does not show it.
bool TFormSongJianBiaoBen::examStands() {
    QString refusal;
    if (BoundStudyStands(m_study.Exam, &refusal))
        return true;
    sd::ShowWarning(refusal, windowTitle(), this);
    return false;
}

void TFormSongJianBiaoBen::AddClick() {
    Specimen s;
    if (!examStands() || !entrySpecimen(&s))
        return;
    QString e;
    const bool added = AddSpecimen(database(), m_study.Accnu, s, &e);
    if (!added)
        sd::ShowWarning(QStringLiteral("标本没有加入：") + e, windowTitle(), this);
    // A failed insert has already been explained, so the reload that follows stays silent about
    // its own error and the operator gets one message, not two.
    reloadSpecimens(added);
}

void TFormSongJianBiaoBen::SaveTemplateClick() {
    SaveSpecimenTemplate(database(), m_study.ExamType, EdtBBPart->text(), EdtBBName->text(),
                         EdtBBUnit->text());
    reloadTemplates();
}

// Empties the unit as well, so the next specimen has no unit until one is typed or a template is
// chosen. The serial is kept.
void TFormSongJianBiaoBen::ClearClick() {
    EdtBBNum->clear();
    EdtBBName->clear();
    EdtBBPart->clear();
    EdtBBCont->clear();
    EdtBBUnit->clear();
}

// Changes only the field; the serial is stored for the examination when the window closes. On
// failure the text already there stays.
void TFormSongJianBiaoBen::AutoSerialClick() {
    const QString serial = DrawSerial(database(), m_study.Accnu);
    if (!serial.trimmed().isEmpty())
        EdtBLSQDLSNo->setText(serial);
    else
        sd::ShowMessage(QStringLiteral("自动生成流水号出错，请手动输入流水号"), this);
}

// Copies the row into the entry fields without starting an edit, so an existing specimen can also
// serve as the pattern for a new one.
void TFormSongJianBiaoBen::GridClick(int row) {
    if (row < 0 || row >= m_rows.size())
        return;
    const Specimen& s = m_rows.at(row);
    EdtBBNum->setText(s.number);
    EdtBBName->setText(s.name);
    EdtBBPart->setText(s.part);
    EdtBBCont->setText(QString::number(s.count));
    EdtBBUnit->setText(s.unit);
}

void TFormSongJianBiaoBen::EditRowClick() {
    const int row = DBGrid1->currentRow();
    if (m_rows.isEmpty() || row < 0 || row >= m_rows.size())
        return;
    // The id is remembered, not the row number, so the update reaches the same record even if the
    // list is reloaded before saving.
    m_editId = m_rows.at(row).id;
    BtnSaveEdit->show();
    BtnAdd->setEnabled(false);
    BtnClear->setEnabled(false);
}

void TFormSongJianBiaoBen::SaveEditClick() {
    Specimen s;
    // Checked before edit mode is left, so a refused examination or a bad quantity keeps the save
    // button and m_editId for another try.
    if (!examStands() || !entrySpecimen(&s))
        return;
    BtnSaveEdit->hide();
    BtnAdd->setEnabled(true);
    BtnClear->setEnabled(true);
    QString e;
    // With no id remembered there is nothing to update, and the short circuit treats that as
    // success without running a statement.
    const bool updated = m_editId < 0 || UpdateSpecimen(database(), m_editId, s, &e);
    if (!updated)
        sd::ShowWarning(QStringLiteral("标本没有修改：") + e, windowTitle(), this);
    m_editId = -1;
    reloadSpecimens(updated);
}

void TFormSongJianBiaoBen::DeleteRowClick() {
    const int row = DBGrid1->currentRow();
    if (row < 0 || row >= m_rows.size() || !examStands())
        return;
    QString e;
    if (DeleteSpecimen(database(), m_rows.at(row).id, &e))
        m_deleted = true;
    else
        sd::ShowWarning(QStringLiteral("标本没有删除：") + e, windowTitle(), this);
    reloadSpecimens(m_deleted);
}

void TFormSongJianBiaoBen::TemplateClick(int row) {
    if (row < 0 || row >= m_templates.size())
        return;
    const SpecimenTemplate& t = m_templates.at(row);
    // Proposes the next number from the count of listed rows: with two specimens listed the field
    // shows 3. The operator can overwrite it before adding.
    EdtBBNum->setText(QString::number(m_rows.size() + 1));
    EdtBBName->setText(t.name);
    EdtBBPart->setText(t.part);
    EdtBBCont->setText(QStringLiteral("1"));
    EdtBBUnit->setText(t.unit);
}

void TFormSongJianBiaoBen::TemplateDoubleClick(int row) {
    // The range is tested here too, because TemplateClick returns silently on a bad row and
    // AddClick would then store whatever the fields held before.
    if (row < 0 || row >= m_templates.size())
        return;
    TemplateClick(row);
    AddClick();
}

void TFormSongJianBiaoBen::DeleteTemplateClick() {
    const int row = ListTemplates->currentRow();
    if (row < 0 || row >= m_templates.size())
        return;
    // A reference into m_templates, valid only until reloadTemplates replaces the list, so it must
    // not be used after that call.
    const SpecimenTemplate& t = m_templates.at(row);
    DeleteSpecimenTemplate(database(), m_study.ExamType, t.name, t.part);
    reloadTemplates();
}

// Reads the specimens again, decides whether a summary is due and stores it with the serial. A
// window without an accession number has nothing to store and counts as success.
bool TFormSongJianBiaoBen::closingSteps() {
    if (m_study.Accnu.isEmpty())
        return true;
    QString e;
    // The summary is made of the specimens as stored, never of a list a failed read left behind.
    if (!reloadSpecimens(false, &e)) {
        m_closeFailure = e;
        return false;
    }
    const bool summary = SummaryReplacesBiopsySites(int(m_rows.size()), m_deleted);
    const QString text = SpecimenSummary(m_rows);
    // Only a summary needs the examination still in hand, as it changes the examination's own
    // record. The serial is filed under the accession number.
    if ((summary && !BoundStudyStands(m_study.Exam, &e)) ||
        !StoreSpecimensClosing(database(), m_study.Exam.StudyId, m_room, m_study.Accnu, EdtBLSQDLSNo->text(),
                               summary, text, &e)) {
        m_closeFailure = e;
        return false;
    }
    // Announced only after the store succeeded, so receivers never take over a text that was not
    // written. The text is empty when the last specimens were deleted.
    if (summary)
        Q_EMIT BiopsySitesWritten(m_study.Accnu, text);
    return true;
}

void TFormSongJianBiaoBen::done(int r) {
    // Every way of closing passes here once: the serial and the summary are written then (not when
    // the window could not read what it would write over).
    if (!m_closing && !m_readFailed) {
        // Set before the write because the message boxes below run their own event loop; a second
        // close arriving meanwhile goes straight to QDialog::done and does not write again.
        m_closing = true;
        // The serial and the summary go together or not at all; when they cannot be written the
        // window stays with what it shows, unless the operator closes it without them.
        if (!closingSteps()) {
            if (m_examLeft) {
                // Nothing of this window may be written for another examination: it says so and goes.
                sd::ShowWarning(QStringLiteral("流水号和活检部位没有保存：") + m_closeFailure, windowTitle(),
                                this);
            } else {
                const auto answer = sd::prompts().message(
                    this, QMessageBox::Warning, windowTitle(),
                    QStringLiteral("流水号和活检部位没有保存：%1\r\n\r\n[是] 返回窗口，稍后再保存！\r\n[否] "
                                   "不保存，关闭窗口！")
                        .arg(m_closeFailure),
                    QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
                if (answer == QMessageBox::Yes) {
                    // Returning without QDialog::done keeps the window open, and clearing the flag
                    // lets the next closing try the write again. Answering No falls through and
                    // closes with nothing stored.
                    m_closing = false;
                    return;
                }
            }
        }
    }
    QDialog::done(r);
}
