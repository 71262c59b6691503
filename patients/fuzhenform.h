// The returning-visit picker "复诊病人": the patient rows whose name (and sex) are exactly those typed
// in the patient form, one of which the operator picks so that the new examination joins that
// patient instead of making a new patient row.
#pragma once

#include "core/db/record.h"

#include <QDialog>
#include <QString>
#include <QVariantList>

class CaptionedRowCopyModel;
class QTableView;

struct ReturningVisitStatement {
    QString sql;
    QVariantList values;
};
// The patient rows of exactly this name and, when sex is not empty, this sex; every column of
// 病人信息 but the photo. Both values are bound.
ReturningVisitStatement MakeReturningVisitQuery(QSqlDatabase db, const QString& name, const QString& sex);

class TfuzhenForm : public QDialog {
    Q_OBJECT
public:
    // Lists the matches at once, on the main connection; a database error is shown.
    TfuzhenForm(const QString& name, const QString& sex, QWidget* parent = nullptr);

    // "选择" (also a double click): the grid's current patient, or back to the first visit when the
    // list is empty; the window closes either way.
    void RzBitBtn1Click();
    // "取消" and every other way of closing without a choice: back to the first visit. Closing in
    // any way frees the window and its query.
    void RzBitBtn2Click();

    RecordSet ReturningVisitQuery;

signals:
    void patientChosen(int pid);
    void firstVisit();

protected:
    void reject() override;

private:
    CaptionedRowCopyModel* m_model = nullptr;
    QTableView* DBGrid1 = nullptr;
    bool m_done = false;
};
