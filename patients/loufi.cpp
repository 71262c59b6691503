/*
 * Splits the text at "#", sorts the items into fields by prefix and files the number once the
 * whole text is read. Items without a known prefix, such as the leading "LouFi", are skipped, and
 * a repeated item replaces the earlier one.
 */
#include "patients/loufi.h"

#include <QStringList>

namespace {
// Removes the tag wherever it occurs in the item, not only in front.
QString without(QString item, const char* tag) {
    return item.remove(QString::fromUtf8(tag)).trimmed();
}
} // namespace

bool ParseLouFi(const QString& text, LouFiFields* fields) {
    if (text.isEmpty())
        return false;
    LouFiFields f;
    QString number, numberClass;
    for (const QString& raw : text.split(QLatin1Char('#'))) {
        const QString item = raw.trimmed();
        if (item.startsWith(QStringLiteral("xm_")))
            f.name = without(item, "xm_");
        else if (item.startsWith(QStringLiteral("xb_")))
            f.sex = without(item, "xb_");
        else if (item.startsWith(QStringLiteral("nl_")))
            f.age = without(item, "nl_");
        else if (item.startsWith(QStringLiteral("kdy")))
            f.doctor = without(item, "kdys_");
        else if (item.startsWith(QStringLiteral("sfls")))
            number = without(item, "sfls_");
        else if (item.startsWith(QStringLiteral("jcbj")))
            numberClass = without(item, "jcbj_");
    }
    // The number fields follow the last class and number given.
    if (numberClass.trimmed() == QStringLiteral("zy")) {
        // "#sfls_12#jcbj_zy" ends here with "12", whichever of the two items comes first.
        f.inpatientNumber = number;
    } else {
        f.outpatientNumber = number;
    }
    *fields = f;
    return true;
}
