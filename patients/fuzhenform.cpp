/*
 * Opens a modal list of the patients matching a name and sex and reports the outcome by one
 * signal: patientChosen with the pid, or firstVisit. The query runs in the constructor, and its
 * rows go into the grid's model. The buttons, the double click and the other ways of closing end
 * in RzBitBtn1Click or reject(), which share m_done so that a window sends one signal at most.
 */
#include "patients/fuzhenform.h"

#include "core/db/schema.h"
#include "core/workstation.h"
#include "patients/rowcopymodel.h"
#include "platform/seams.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

// Conditions and values are appended in pairs, so the order of the placeholders matches st.values.
// A name with an empty sex gives WHERE 姓名 = ? and one value; with both empty there is no WHERE,
// and the statement selects the whole table.
ReturningVisitStatement MakeReturningVisitQuery(QSqlDatabase db, const QString& name, const QString& sex) {
    // The photo and its kind stay out: the grid cannot show a picture, and the blobs of every
    // namesake would be read for nothing.
    QStringList columns;
    for (const QString& c : TableColumns(db, QStringLiteral("病人信息")))
        if (c.compare(QStringLiteral("照片"), Qt::CaseInsensitive) != 0 &&
            c.compare(QStringLiteral("PhotoIsBmp"), Qt::CaseInsensitive) != 0)
            columns << c;
    // An empty column list would make invalid SQL, so the statement falls back to *, photo
    // included.
    if (columns.isEmpty())
        columns << QStringLiteral("*");
    ReturningVisitStatement st;
    QStringList where;
    if (!name.isEmpty()) {
        where << QStringLiteral("姓名 = ?");
        st.values << name;
    }
    if (!sex.isEmpty()) {
        where << QStringLiteral("性别 = ?");
        st.values << sex;
    }
    st.sql = QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM 病人信息");
    if (!where.isEmpty())
        st.sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    st.sql += QStringLiteral(" ORDER BY pid");
    return st;
}

TfuzhenForm::TfuzhenForm(const QString& name, const QString& sex, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint),
      ReturningVisitQuery(QStringLiteral("mainConnection"), {}) {
    setObjectName(QStringLiteral("fuzhenForm"));
    setWindowTitle(QStringLiteral("复诊病人"));
    // Closing deletes the object, so it must be created with new and not used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::ApplicationModal);
    resize(760, 360);

    auto* outer = new QVBoxLayout(this);
    DBGrid1 = new QTableView;
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setAccessibleName(QStringLiteral("复诊病人列表"));
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->verticalHeader()->hide();
    m_model = new CaptionedRowCopyModel(this);
    DBGrid1->setModel(m_model);
    connect(DBGrid1, &QTableView::doubleClicked, this, [this] { RzBitBtn1Click(); });
    outer->addWidget(DBGrid1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* choose = new QPushButton(QStringLiteral("选择"));
    choose->setObjectName(QStringLiteral("RzBitBtn1"));
    auto* cancel = new QPushButton(QStringLiteral("取消"));
    cancel->setObjectName(QStringLiteral("RzBitBtn2"));
    cancel->setAutoDefault(false);
    connect(choose, &QPushButton::clicked, this, &TfuzhenForm::RzBitBtn1Click);
    connect(cancel, &QPushButton::clicked, this, &TfuzhenForm::RzBitBtn2Click);
    buttons->addWidget(choose);
    buttons->addWidget(cancel);
    outer->addLayout(buttons);

    const ReturningVisitStatement st = MakeReturningVisitQuery(MainDb(), name, sex);
    QString error;
    if (!ReturningVisitQuery.Open(st.sql, st.values, &error)) {
        sd::ShowStandardError(error, this);
        return;
    }
    m_model->load(ReturningVisitQuery);
    DBGrid1->resizeColumnsToContents();
    if (m_model->rowCount() > 0)
        DBGrid1->selectRow(0);
}

// m_done is set before the signal, so a slot that closes the window cannot cause a second one.
// Without a current row the first is taken; a pid of 42 is sent as patientChosen(42), a missing,
// zero or negative one as firstVisit.
void TfuzhenForm::RzBitBtn1Click() {
    if (m_done)
        return;
    m_done = true;
    const int row = DBGrid1->currentIndex().isValid() ? DBGrid1->currentIndex().row() : 0;
    const QVariant pid = m_model->value(row, QStringLiteral("pid"));
    ReturningVisitQuery.Close();
    if (m_model->rowCount() == 0 || !pid.isValid() || pid.toInt() <= 0)
        emit firstVisit();
    else
        emit patientChosen(pid.toInt());
    accept();
}

void TfuzhenForm::RzBitBtn2Click() {
    reject();
}

// After a choice m_done is set, and this just closes.
void TfuzhenForm::reject() {
    // Escape and the title bar's close button cancel as "取消" does.
    if (!m_done) {
        m_done = true;
        ReturningVisitQuery.Close();
        emit firstVisit();
    }
    QDialog::reject();
}
