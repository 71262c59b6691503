// An arrived queue entry becomes a new examination: its patient columns fill the patient form.
#pragma once

#include "patients/queuelists.h"
#include "patients/registration.h"

// The Queue_ZiDuiLie row with its patient columns; none when there is no row.
std::optional<QueueRow> QueueEntryPatient(QSqlDatabase db, int zdlid);

// The form's fields from the entry, in the form's order. Of 门诊号, 住院号 and 档案号 (the
// health-check number) exactly one filled goes to its field and, when the patient id is still
// empty, to the patient id too; none filled empties the outpatient number; two or three filled set
// no number field.
void ApplyQueueEntry(const QueueRow& entry, RegistrationForm& f);
