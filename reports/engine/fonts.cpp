/*
 * Maps the Windows font names used in templates to one Chinese font through Qt's substitution
 * table. InstallFontSubstitutions registers every name of WindowsFontNames against the family
 * CjkFamily picks; both the pick and the registration happen once per process.
 */
#include "reports/engine/fonts.h"

#include <QFontDatabase>
#include <mutex>

namespace rpt {

QStringList WindowsFontNames() {
    return {QStringLiteral("宋体"),        QStringLiteral("SimSun"),
            QStringLiteral("新宋体"),      QStringLiteral("NSimSun"),
            QStringLiteral("黑体"),        QStringLiteral("SimHei"),
            QStringLiteral("楷体"),        QStringLiteral("KaiTi"),
            QStringLiteral("楷体_GB2312"), QStringLiteral("仿宋"),
            QStringLiteral("FangSong"),    QStringLiteral("仿宋_GB2312"),
            QStringLiteral("微软雅黑"),    QStringLiteral("Microsoft YaHei"),
            QStringLiteral("隶书"),        QStringLiteral("幼圆"),
            QStringLiteral("华文宋体"),    QStringLiteral("STSong")};
}

// The first installed family in list order wins. With none installed the first name is returned
// all the same, so the result is never empty.
QString CjkFamily() {
    static const QString family = [] {
        const QStringList families = QFontDatabase::families();
        for (const char* f :
             {"WenQuanYi Micro Hei", "Noto Sans CJK SC", "Noto Serif CJK SC", "AR PL UMing CN"})
            if (families.contains(QLatin1String(f), Qt::CaseInsensitive))
                return QString::fromLatin1(f);
        return QStringLiteral("WenQuanYi Micro Hei");
    }();
    return family;
}

void InstallFontSubstitutions() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (const QString& n : WindowsFontNames())
            QFont::insertSubstitution(n, CjkFamily());
    });
}

} // namespace rpt
