// The addresses of the hospital's other systems opened for the examination on screen (image archive
// viewers, medical record viewers, laboratory results, the requisition page). Values from the
// hospital or the database are percent-encoded where they go into an address.
#pragma once

#include <QSqlDatabase>
#include <QString>

// base followed by number (encoded); empty when base is empty (the entry then does nothing).
QString AppendedViewerAddress(const QString& base, const QString& number);
// Every "{%patientid%}" replaced by the encoded number and every "{%mztag%}" by "2" for an
// outpatient (an outpatient number shown), else "1"; empty when the template is empty.
QString TemplateViewerAddress(const QString& tmpl, const QString& patientId, bool outpatient);

// The requisition page: every "%sqd_id%" replaced by the encoded requisition number.
struct RequisitionPage {
    enum State { NoRequisition, NoAddress, Open } state = NoRequisition;
    QString address;
    QString message; // the operator's message for the first two states
};
RequisitionPage RequisitionPageAddress(const QString& tmpl, const QString& hisPid);

// A link row of ExFieldItemLst: the start of a query that finds a visit number, and what to open.
struct LookedUpLink {
    QString name;       // ExFieldName
    QString queryStart; // ExFieldItemName
    QString target;     // ExFieldItemValues: the address (or program) the result is appended to (or given to)
};

struct LookUpResult {
    enum State { NoLink, NoRow, Found, Failed } state = NoLink;
    QString value; // the first column of the first row
    QString error; // Failed: the reason (the operator is shown it)
};

// Reads the link row of name and runs its query with the visit number bound to its end (the stored
// start ends where the quoted number stood). The day log gets the lookup's lines with logPrefix, and
// the query, with the number as a quoted literal, is copied to sql/<copyName> (a copy that cannot be
// written is passed over). A stored start that is not one select is refused.
LookUpResult LookUpVisitNumber(QSqlDatabase db, const QString& linkName, const QString& visitNumber,
                               const QString& logPrefix, const QString& copyName, LookedUpLink* link);
