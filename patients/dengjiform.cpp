/*
 * Lists registrations and carries a chosen one into the patient form. The search button and the
 * called registration both run a statement through the shared query dm->qrydj, and showRows then
 * copies the result into m_model, which feeds the grid and the take-over alike. The window is
 * built once, while FormShow resets search fields at every showing. Without the data module dm,
 * searching and taking over do nothing.
 */
#include "patients/dengjiform.h"

#include "core/dm.h"
#include "core/workstation.h"
#include "patients/daylist.h"
#include "patients/examitems.h"
#include "patients/patientform.h"
#include "patients/registrationlist.h"
#include "patients/rowcopymodel.h"
#include "platform/seams.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The registrations with the state as its name.
class RegistrationListModel : public CaptionedRowCopyModel {
public:
    using CaptionedRowCopyModel::CaptionedRowCopyModel;

protected:
    QVariant cellText(int column, const QVariant& v) const override {
        // Replaces the stored state with its name for display, whatever case the query gives the
        // column name in; other columns go to the base class.
        if (m_fields.value(column).compare(QStringLiteral("JCState"), Qt::CaseInsensitive) == 0)
            return RegistrationStateName(v);
        return CaptionedRowCopyModel::cellText(column, v);
    }
};

// Reshapes the registration columns into the (field, caption) pairs that the model's load takes.
QList<QPair<QString, QString>> captions() {
    QList<QPair<QString, QString>> out;
    for (const RegistrationColumn& c : RegistrationListColumns())
        out.append({c.field, c.caption});
    return out;
}

// Returns the pointer with its own type, so a widget can be created, named and assigned to its
// member in one expression. The caption goes to the accessible name because the visible labels are
// separate widgets. No parent is set here; the layout supplies it.
template <class W>
W* named(W* w, const char* name, const char* caption) {
    w->setObjectName(QString::fromLatin1(name));
    w->setAccessibleName(QString::fromUtf8(caption));
    return w;
}

} // namespace

TDengJiForm::TDengJiForm(std::function<TPatientForm*()> newPatient, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint), m_newPatient(std::move(newPatient)) {
    setObjectName(QStringLiteral("DengJiForm"));
    setWindowTitle(QStringLiteral("登记列表"));
    setWindowModality(Qt::ApplicationModal);
    resize(1100, 560);
    build();
    // An id entered before the window is constructed is dropped here. For a registration to be
    // listed, its id must be set after construction and before the showing.
    registrationValues().CalledRegistrationId.clear();
    // Needs the combo box made by build. It is called from here alone, so the departments read now
    // stay for the life of the window.
    fillDepartments();
}

void TDengJiForm::build() {
    auto* outer = new QVBoxLayout(this);
    // Has no parent yet. Its widgets become children of the dialog when outer takes the layout in
    // below.
    auto* criteria = new QGridLayout;
    auto label = [criteria](const char* text, int row, int col) {
        criteria->addWidget(new QLabel(QString::fromUtf8(text)), row, col);
    };
    m_from = named(new QDateEdit, "DP_Start", "登记日期从");
    m_to = named(new QDateEdit, "DP_End", "登记日期至");
    for (QDateEdit* d : {m_from, m_to}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    Cbx_JCClass = named(new QComboBox, "Cbx_JCClass", "检查类别");
    m_name = named(new QLineEdit, "Edt_Name", "姓名");
    m_sex = named(new QComboBox, "Cbx_Sex", "性别");
    // The "any" entry has to stay first in this box and in the age unit box: FormShow selects
    // index 0 to mean no restriction.
    m_sex->addItems({RegistrationListNames::Any, QStringLiteral("男"), QStringLiteral("女")});
    m_age = named(new QLineEdit, "Edt_Age", "年龄");
    m_ageUnit = named(new QComboBox, "Cbx_AgeUnit", "年龄单位");
    m_ageUnit->addItems({RegistrationListNames::Any, QStringLiteral("岁"), QStringLiteral("月"),
                         QStringLiteral("天"), QStringLiteral("小时"), QStringLiteral("周")});
    m_outpatientNo = named(new QLineEdit, "Edt_MenZhenHao", "门诊号");
    m_inpatientNo = named(new QLineEdit, "Edt_ZhuYuanHao", "住院号");
    m_state = named(new QComboBox, "Cbx_State", "状态");
    m_state->addItems(RegistrationStates());
    m_state->setCurrentIndex(0);

    label("登记日期", 0, 0);
    criteria->addWidget(m_from, 0, 1);
    label("至", 0, 2);
    criteria->addWidget(m_to, 0, 3);
    label("检查类别", 0, 4);
    criteria->addWidget(Cbx_JCClass, 0, 5);
    label("状态", 0, 6);
    criteria->addWidget(m_state, 0, 7);
    label("姓名", 1, 0);
    criteria->addWidget(m_name, 1, 1);
    label("性别", 1, 2);
    criteria->addWidget(m_sex, 1, 3);
    label("年龄", 1, 4);
    auto* age = new QHBoxLayout;
    age->addWidget(m_age);
    age->addWidget(m_ageUnit);
    criteria->addLayout(age, 1, 5);
    label("门诊号", 2, 0);
    criteria->addWidget(m_outpatientNo, 2, 1);
    label("住院号", 2, 2);
    criteria->addWidget(m_inpatientNo, 2, 3);

    auto* search = new QPushButton(QStringLiteral("查询"));
    search->setObjectName(QStringLiteral("SpeedButton5"));
    // Keeps Enter in a search field from pressing this button; the same is set for the take
    // button.
    search->setAutoDefault(false);
    auto* take = new QPushButton(QStringLiteral("获取"));
    take->setObjectName(QStringLiteral("bt_GetDJinfo"));
    take->setAutoDefault(false);
    connect(search, &QPushButton::clicked, this, &TDengJiForm::SpeedButton5Click);
    connect(take, &QPushButton::clicked, this, &TDengJiForm::bt_GetDJinfoClick);
    criteria->addWidget(search, 2, 6);
    criteria->addWidget(take, 2, 7);
    outer->addLayout(criteria);

    m_grid = named(new QTableView, "DBGrid1", "登记列表");
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->hide();
    m_model = new RegistrationListModel(this);
    m_grid->setModel(m_model);
    // The index passed by the signal is dropped, since the handler works on the grid's current
    // row, which the double click has just set.
    connect(m_grid, &QTableView::doubleClicked, this, [this] { bt_GetDJinfoClick(); });
    outer->addWidget(m_grid, 1);
}

void TDengJiForm::fillDepartments() {
    Cbx_JCClass->clear();
    try {
        // The box was cleared first, so if this throws it stays empty; FormShow then selects index
        // -1 and a search passes an empty department.
        Cbx_JCClass->addItems(RegistrationDepartments(MainDb(), sd::Now().date()));
    } catch (const std::exception& e) {
        sd::ShowStandardError(QString::fromUtf8(e.what()), this);
    }
}

void TDengJiForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    FormShow();
}

void TDengJiForm::ShowList() {
    // show() leads to FormShow through showEvent, but a visible window gets no such event and
    // needs the direct call. Calling FormShow in both cases would query the called registration
    // twice.
    if (isVisible())
        FormShow();
    else
        show();
    raise();
    activateWindow();
}

void TDengJiForm::FormShow() {
    const QDate today = sd::Now().date();
    m_from->setDate(today);
    m_to->setDate(today);
    // -1 is the index for an empty box.
    Cbx_JCClass->setCurrentIndex(Cbx_JCClass->count() > 0 ? 0 : -1);
    m_name->clear();
    // "不限" rather than the first sex or unit: a search that changes nothing lists every patient.
    m_sex->setCurrentIndex(0);
    m_age->clear();
    m_ageUnit->setCurrentIndex(0);
    m_outpatientNo->clear();
    m_inpatientNo->clear();
    const QString called = registrationValues().CalledRegistrationId.trimmed();
    // Returning here leaves the grid as it was, so a window opened again without a called
    // registration still lists its earlier rows.
    if (called.isEmpty() || !dm)
        return;
    const RegistrationStatement st = MakeCalledRegistration(called);
    QString error;
    if (!dm->qrydj.Open(st.sql, st.values, &error))
        sd::ShowStandardError(error, this);
    // Runs after a failed Open as well: showRows looks at whether the query is open and empties
    // the grid if it is not.
    showRows();
}

void TDengJiForm::SpeedButton5Click() {
    if (!dm)
        return;
    RegistrationSearch s;
    s.from = m_from->date();
    s.to = m_to->date();
    // A box without a selection is passed as empty text. The typed fields, age included, go over
    // as they stand, neither trimmed nor converted here.
    s.department = Cbx_JCClass->currentIndex() >= 0 ? Cbx_JCClass->currentText() : QString();
    s.name = m_name->text();
    s.sex = m_sex->currentIndex() >= 0 ? m_sex->currentText() : QString();
    s.age = m_age->text();
    s.ageUnit = m_ageUnit->currentIndex() >= 0 ? m_ageUnit->currentText() : QString();
    s.outpatientNo = m_outpatientNo->text();
    s.inpatientNo = m_inpatientNo->text();
    s.state = m_state->currentText();
    const RegistrationStatement st = MakeRegistrationSearch(s);
    // A copy for diagnosis only: a folder that cannot be written never stops the search.
    SaveStatementCopy(RegistrationListNames::StatementCopy, StatementWithValues(st.sql, st.values));
    QString error;
    if (!dm->qrydj.Open(st.sql, st.values, &error))
        sd::ShowStandardError(error, this);
    showRows();
}

void TDengJiForm::showRows() {
    if (dm && dm->qrydj.IsOpen())
        m_model->load(dm->qrydj, captions());
    else
        m_model->clear();
    // The grid shows the registration's columns; those after them are read by the take-over only.
    QStringList shown;
    for (const RegistrationColumn& c : RegistrationListColumns())
        shown << c.field.toLower();
    const QStringList fields = m_model->fields();
    // Set for each column in both directions, because the header can keep a column number hidden
    // from an earlier result with other fields. Hidden columns remain in the model, where the
    // take-over reads them by name.
    for (int i = 0; i < fields.size(); ++i)
        m_grid->setColumnHidden(i, !shown.contains(fields[i].toLower()));
    m_grid->resizeColumnsToContents();
    // selectRow also makes the row current, so the take button works at once on a fresh result
    // without a click in the grid.
    if (m_model->rowCount() > 0)
        m_grid->selectRow(0);
}

void TDengJiForm::bt_GetDJinfoClick() {
    // m_busy makes a second call return while the first is still running, for instance when a
    // message box opened by m_newPatient lets further events through.
    if (m_busy || !dm || !dm->qrydj.IsOpen() || !m_model->isOpen())
        return;
    // No current row becomes -1 and ends the call below, as does a row number beyond the model's
    // present rows.
    const int row = m_grid->currentIndex().isValid() ? m_grid->currentIndex().row() : -1;
    if (row < 0 || row >= m_model->rowCount())
        return;
    // Restores the flag on every way out, an exception from m_newPatient included; a flag left set
    // would block the take-over for good.
    QScopedValueRollback busy(m_busy, true);
    // The list closes first, also when the form will not show (the right to add refused, which is
    // said in a box that this window, on top, would otherwise cover); the row stays in the model.
    hide();
    // An empty std::function throws when called, so it is tested first and treated like a form
    // that did not come.
    TPatientForm* form = m_newPatient ? m_newPatient() : nullptr;
    if (form && form->isVisible()) {
        // The form's data is read only now, after the new patient has been set up, and the row is
        // applied on top of it, so values the registration does not supply remain those of the new
        // form. The row number was taken before the window was hidden.
        RegistrationForm f = form->FormData();
        ApplyRegistrationRow([this, row](const QString& column) { return m_model->value(row, column); }, f);
        form->SetFormData(f);
    }
}
