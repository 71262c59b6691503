/*
 * Reads one queue row by its key and copies its patient columns into the fields of a registration
 * form. QueueEntryPatient does the database read and hands back the row or nothing;
 * ApplyQueueEntry then works in memory only, so a caller can fill a copy of the form's data and
 * hand it back afterwards.
 */
#include "patients/queueentry.h"

#include "core/db/query.h"

std::optional<QueueRow> QueueEntryPatient(QSqlDatabase db, int zdlid) {
    QueueRows rows;
    // A failed read and a missing row end in the same empty result, so a caller cannot tell them
    // apart.
    if (!LoadQueueRows(
            db,
            {QStringLiteral("SELECT patientname, sex, age, ageunit, LianXiFangShi, ybkh, address, FullHisNo, "
                            "BingQu, bed_Hao, LinChuang_Keshi, linchuang_Doctor, LinChuang_ZhengDuan, "
                            "menzhenhao, ZhuYuanHao, DanganHao, HBguid, itemcodes FROM Queue_ZiDuiLie "
                            "WHERE zdlid = ?"),
             {zdlid}},
            rows) ||
        rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

void ApplyQueueEntry(const QueueRow& e, RegistrationForm& f) {
    auto t = [&e](const char* field) { return e.text(QString::fromLatin1(field)).trimmed(); };
    // A blank name keeps what the form already holds; the plain text fields below are overwritten
    // even by blanks.
    if (!t("patientname").isEmpty())
        f.name = t("patientname");
    f.sex = t("sex");
    f.age = t("age").isEmpty() ? QStringLiteral("0") : t("age");
    f.ageUnit = t("ageunit");
    f.phone = t("LianXiFangShi");
    f.insuranceNo = t("ybkh");
    f.address = t("address");
    f.caseNo = t("FullHisNo");
    f.visit = QStringLiteral("初诊");
    f.ward = t("BingQu");
    f.bed = t("bed_Hao");
    f.department = t("LinChuang_Keshi");
    f.requestingDoctor = t("linchuang_Doctor");
    f.clinicalDiagnosis = t("LinChuang_ZhengDuan");
    f.patientId = t("FullHisNo");

    // With only ZhuYuanHao filled, the loop ends with filled = 1 and which = 1, so inpatientNo
    // receives the number.
    const QString numbers[3] = {t("menzhenhao"), t("ZhuYuanHao"), t("DanganHao")};
    QString* fields[3] = {&f.outpatientNo, &f.inpatientNo, &f.healthCheckNo};
    int filled = 0, which = -1;
    for (int i = 0; i < 3; ++i)
        if (!numbers[i].isEmpty()) {
            ++filled;
            which = i;
        }
    if (filled == 1) {
        *fields[which] = numbers[which];
        // This relies on patientId having been set from FullHisNo above.
        if (f.patientId.isEmpty())
            f.patientId = numbers[which];
    } else if (filled == 0) {
        f.outpatientNo.clear();
    }

    f.hisPid = t("FullHisNo");
    f.combinedRequisition = t("HBguid");
    f.itemId = t("itemcodes");
}
