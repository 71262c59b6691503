#include "patients/hisanswer.h"

#include "core/pubconfig.h"
#include "core/wholefile.h"

#include <QFile>

namespace {

struct NumberClass {
    QString name;
    QString letter;
};

const QList<NumberClass>& numberClasses() {
    static const QList<NumberClass> list = {
        {QStringLiteral("门诊号"), QStringLiteral("M")}, {QStringLiteral("住院号"), QStringLiteral("Z")},
        {QStringLiteral("体检号"), QStringLiteral("T")}, {QStringLiteral("就诊卡"), QStringLiteral("C")},
        {QStringLiteral("绿色通道"), QString()},
    };
    return list;
}

} // namespace

const QList<HisAnswerField>& HisAnswerFields() {
    static const QString his = QStringLiteral("his");
    static const QList<HisAnswerField> fields = {
        {his, QStringLiteral("name"), QStringLiteral("nameedt"), QString(), false},
        {his, QStringLiteral("sex"), QStringLiteral("sexcombox"), QString(), false},
        {his, QStringLiteral("birthDay"), HisAnswerNames::AgeControl, HisAnswerNames::NoBirthDay, false},
        {his, QStringLiteral("KDKS"), QStringLiteral("SongJIanKeShiEdit"), QString(), false},
        {his, QStringLiteral("KDYS"), QStringLiteral("SongJianDocEdit"), QString(), false},
        {his, QStringLiteral("LCZD"), QStringLiteral("LinChuangZhenDuan"), QString(), false},
        {his, QStringLiteral("BingQu"), QStringLiteral("BingQuNum"), QString(), false},
        {his, QStringLiteral("BedNo"), QStringLiteral("BedNum"), QString(), false},
        {his, QStringLiteral("phone"), QStringLiteral("telnumedt"), QString(), false},
        {his, QStringLiteral("Address"), QStringLiteral("AddressEdt"), QString(), false},
        {his, QStringLiteral("YBKH"), QStringLiteral("laobaoIDedt"), QString(), false},
        {his, QStringLiteral("itemid"), QStringLiteral("Edt_ItemID"), QString(), true},
        {his, QStringLiteral("MZH"), QStringLiteral("MenZhenNum"), QString(), false},
        {his, QStringLiteral("zyh"), QStringLiteral("ZhuYuanNum"), QString(), false},
        {his, QStringLiteral("tjh"), QStringLiteral("Edt_TiJianNum"), QString(), false},
        {his, QStringLiteral("His_pid"), QStringLiteral("Edt_HisPid"), QString(), false},
        {his, QStringLiteral("PacsPatientID"), QStringLiteral("Edt_PatientID"), QString(), false},
        {QStringLiteral("sqd"), QStringLiteral("HBsqdid"), QStringLiteral("Edt_hbSQDid"), QString(), false},
    };
    return fields;
}

HisAge HisAgeFromBirthDay(const QString& birthDay, const QDate& today) {
    HisAge age{0, QStringLiteral("岁")};
    if (birthDay.left(4) == QLatin1String("1899"))
        return age;
    bool ok = false;
    const QDate born = TpubConfig::ParseDate(birthDay.trimmed(), &ok).date();
    if (!ok || !born.isValid() || born > today)
        return age;
    int months = (today.year() - born.year()) * 12 + today.month() - born.month();
    if (today.day() < born.day())
        --months;
    if (months >= 12) {
        age.value = months / 12;
    } else if (months >= 1) {
        age = {months, QStringLiteral("月")};
    } else {
        age = {int(born.daysTo(today)), QStringLiteral("天")};
    }
    return age;
}

QString HisPatientAnswer::value(const QString& control) const {
    for (const auto& f : fields)
        if (f.first == control)
            return f.second;
    return QString();
}

QString HisPatientIniPath() {
    return AppDir() + QLatin1Char('/') + HisAnswerNames::AnswerFile;
}

bool EmptyHisPatientIni(QString* error) {
    return SaveWholeFile(HisPatientIniPath(), QByteArray(), error);
}

HisPatientAnswer ReadHisPatientIni(const QString& path, const QDate& today) {
    const TpubConfig ini(path);
    HisPatientAnswer answer;
    answer.ageUnit = QStringLiteral("岁");
    for (const HisAnswerField& f : HisAnswerFields()) {
        QString text = ini.ReadString(f.section, f.key, f.def);
        if (f.trim)
            text = text.trimmed();
        if (f.control == HisAnswerNames::AgeControl) {
            const HisAge age = HisAgeFromBirthDay(text, today);
            text = QString::number(age.value);
            answer.ageUnit = age.unit;
        }
        answer.fields.append({f.control, text});
    }
    return answer;
}

QStringList HisNumberClasses() {
    QStringList names;
    for (const NumberClass& c : numberClasses())
        names << c.name;
    return names;
}

QString HisQueryText(const QString& numberClass, const QString& number) {
    QString letter;
    for (const NumberClass& c : numberClasses())
        if (c.name == numberClass)
            letter = c.letter;
    return letter + number.trimmed();
}
