/*
 * Turns key presses into a cell count. One static table ties each cell type to its form fields and
 * keys; CellTypes() converts it once, and the position in that list is the type number shared by
 * CellTypeForKey, the counts and the text methods. Press finds the type and raises its count and
 * the smear's total together. Texts are worked out from these numbers on request, so nothing
 * derived is stored that could go stale.
 */
#include "patients/cellcounter.h"

namespace {

// The table rows are initialised by position and the names are all const char*, so swapping
// members here would put marrow names into blood fields without a compile error.
struct Row {
    const char* name;
    const char* blood;
    const char* marrow;
    const char* bloodPercent;
    const char* marrowPercent;
    QList<CounterKey> keys;
};

CounterKey key(int k) {
    return {k, false};
}
CounterKey pad(int k) {
    return {k, true};
}

// The one table the window and the counting are made from. The second key of the first six types
// is the key whose Windows code equals the code of the letter's lower case (s is 115, F4; d is 100,
// keypad 4 ...): the stations before counted those keys too, and operators rely on them.
const QList<Row>& rows() {
    // The keypad flag keeps rows apart: keypad 4 counts 早幼粒细胞 (index 1), main-row 4 counts 嗜酸分叶核
    // (index 9). A key given to two rows would count only for the upper one, because
    // CellTypeForKey stops at the first match.
    static const QList<Row> r = {
        {"原始粒细胞", "eYslxb_xp", "eYslxb_sp", "eYslxb_xp_per", "eYslxb_sp_per", {key(Qt::Key_S), key(Qt::Key_F4)}},
        {"早幼粒细胞", "eZYLXB_xp", "eZYLXB_SP", "eZYLXB_xp_pec", "eZYLXB_SP_per", {key(Qt::Key_D), pad(Qt::Key_4)}},
        {"中幼粒细胞", "eZhongYouLXB_XP", "eZhongYouLXB_SP", "eZhongYouLXB_XP_per", "eZhongYouLXB_SP_per",
         {key(Qt::Key_G), pad(Qt::Key_7)}},
        {"晚幼粒细胞", "eWYLXB_Xp", "eWYLXB_Sp", "eWYLXB_Xp_per", "eWYLXB_Sp_per", {key(Qt::Key_H), pad(Qt::Key_8)}},
        {"中性杆状核", "eZXGZH_xp", "eZXGZH_sp", "eZXGZH_xp_per", "eZXGZH_sp_per", {key(Qt::Key_K), pad(Qt::Key_Plus)}},
        {"中性分叶核", "eZXFYH_xp", "eZXFYH_sp", "eZXFYH_xp_per", "eZXFYH_sp_per", {key(Qt::Key_L), pad(Qt::Key_Comma)}},
        {"嗜酸粒中幼", "eSSLZY_xp", "eSSLZY_sp", "eSSLZY_xp_per", "eSSLZY_sp_per", {key(Qt::Key_1)}},
        {"嗜酸粒晚幼", "eSSLWY_xp", "eSSLWY_sp", "eSSLWY_xp_per", "eSSLWY_sp_per", {key(Qt::Key_2)}},
        {"嗜酸杆状核", "eSSGZH_xp", "eSSGZH_sp", "eSSGZH_xp_per", "eSSGZH_sp_per", {key(Qt::Key_3)}},
        {"嗜酸分叶核", "eSSFYH_xp", "eSSFYH_sp", "eSSFYH_xp_per", "eSSFYH_sp_per", {key(Qt::Key_4)}},
        {"嗜碱粒中幼", "eSJLZY_xp", "eSJLZY_sp", "eSJLZY_xp_per", "eSJLZY_sp_per", {key(Qt::Key_5)}},
        {"嗜碱粒晚幼", "eSJLWY_xp", "eSJLWY_sp", "eSJLWY_xp_per", "eSJLWY_sp_per", {key(Qt::Key_6)}},
        {"嗜碱杆状核", "eSJGZH_xp", "eSJGZH_sp", "eSJGZH_xp_per", "eSJGZH_sp_per", {key(Qt::Key_7)}},
        {"嗜碱分叶核", "eSJFYH_xp", "eSJFYH_sp", "eSJFYH_xp_per", "eSJFYH_sp_per", {key(Qt::Key_8)}},
        {"原始血细胞", "eYSXXB_xp", "eYSXXB_sp", "", "", {}},
        {"原始红细胞", "eYSHXB_xp", "eYSHXB_sp", "", "", {}},
        {"早幼红细胞", "eZYHXB_xp", "eZYHXB_sp", "", "", {}},
        {"中幼红细胞", "eZhongYouHXB_xp", "eZhongYouHXB_sp", "", "", {}},
        {"晚幼红细胞", "eWYHXB_xp", "eWYHXB_sp", "", "", {}},
        {"巨早幼细胞", "eJZYXB_xp", "eJZYXB_sp", "", "", {}},
        {"巨中幼细胞", "eJZhongYXB_xp", "eJZhongYXB_sp", "", "", {}},
        {"巨晚幼细胞", "eJWYXB_xp", "eJWYXB_sp", "", "", {}},
        {"原始浆细胞", "eYSJXB_xp", "eYSJXB_sp", "", "", {}},
        {"幼稚浆细胞", "eYZJXB_xp", "eYZJXB_sp", "", "", {}},
        {"成熟浆细胞", "eCSJXB_xp", "eCSJXB_sp", "", "", {}},
        {"原始单核细胞", "eYSDHXB_xp", "eYSDHXB_sp", "", "", {}},
        {"幼稚单核细胞", "eYZDHXB_xp", "eYZDHXB_sp", "", "", {}},
        {"成熟单核细胞", "eCSDHXB_xp", "eCSDHXB_sp", "", "", {}},
        {"组织嗜碱细胞", "eZZSJXB_xp", "eZZSJXB_sp", "", "", {}},
        {"分类不明细胞", "eFLBMXB_xp", "eFLBMXB_sp", "", "", {}},
        {"组织细胞", "eZZXB_xp", "eZZXB_sp", "", "", {}},
        {"原始淋巴细胞", "eYSLBXB_xp", "eYSLBXB_sp", "", "", {}},
        {"幼稚淋巴细胞", "eYZLBXB_xp", "eYZLBXB_sp", "", "", {}},
        {"成熟淋巴细胞", "eCSLBXB_xp", "eCSLBXB_sp", "", "", {}},
        {"异形淋巴细胞", "eYXLBXB_xp", "eYXLBXB_sp", "", "", {}},
        {"原始巨核细胞", "eYSJHXB_xp", "eYSJHXB_sp", "", "", {}},
        {"幼稚巨核细胞", "eYZJHXB_xp", "eYZJHXB_sp", "", "", {}},
        {"颗粒巨核细形胞", "eKLJHXB_xp", "eKLJHXB_sp", "", "", {}},
        {"产板型巨核细胞", "eCBXJHXB_xp", "eCBXJHXB_sp", "", "", {}},
        {"裸核巨核细形胞", "eLHJHXB_xp", "eLHJHXB_sp", "", "", {}},
    };
    return r;
}

} // namespace

const std::vector<CellType>& CellTypes() {
    static const std::vector<CellType> types = [] {
        std::vector<CellType> out;
        for (const Row& r : rows())
            out.push_back({QString::fromUtf8(r.name), QString::fromUtf8(r.blood), QString::fromUtf8(r.marrow),
                           QString::fromUtf8(r.bloodPercent), QString::fromUtf8(r.marrowPercent), r.keys});
        return out;
    }();
    return types;
}

int CellTypeForKey(CounterKey k) {
    const std::vector<CellType>& types = CellTypes();
    for (size_t i = 0; i < types.size(); ++i)
        if (types[i].keys.contains(k))
            return int(i);
    return -1;
}

// D gives 68, F4 gives 112 + 3 = 115 and keypad 4 gives 96 + 4 = 100. The keypad is tested first
// because its digits have the same Qt key as the main row and would otherwise come out as their
// character, 52 for 4.
int KeyCodeOf(CounterKey k) {
    if (k.keypad) {
        if (k.key >= Qt::Key_0 && k.key <= Qt::Key_9)
            return 96 + (k.key - Qt::Key_0);
        if (k.key == Qt::Key_Plus)
            return 107;
        if (k.key == Qt::Key_Comma)
            return 108;
    }
    // Qt numbers these keys by their ASCII character, capitals for the letters, so no conversion
    // is needed.
    if ((k.key >= Qt::Key_0 && k.key <= Qt::Key_9) || (k.key >= Qt::Key_A && k.key <= Qt::Key_Z))
        return k.key;
    if (k.key >= Qt::Key_F1 && k.key <= Qt::Key_F24)
        return 112 + (k.key - Qt::Key_F1);
    return k.key;
}

// Sized from the table, so every type CellTypeForKey finds is a valid index into m_counts.
CellCounter::CellCounter() : m_counts(CellTypes().size(), std::array<int, 2>{0, 0}) {}

bool CellCounter::Press(Smear smear, CounterKey k) {
    const int type = CellTypeForKey(k);
    if (type < 0)
        return false;
    // Count and total rise together, which keeps the total equal to the sum of the smear's counts,
    // the base PercentText relies on.
    ++m_counts[size_t(type)][size_t(smear)];
    ++m_totals[size_t(smear)];
    return true;
}

QString CellCounter::CountText(int type, Smear smear) const {
    const int n = Count(type, smear);
    return n == 0 ? QString() : QString::number(n);
}

QString CellCounter::TotalText(Smear smear) const {
    return QString::number(Total(smear));
}

QString CellCounter::PercentText(int type, Smear smear) const {
    const int n = Count(type, smear);
    const int total = Total(smear);
    // Avoids dividing by zero and leaves the field blank instead of 0.00. With 3 cells out of 8
    // the text is 37.50.
    if (n <= 0 || total <= 0)
        return QString();
    return QString::number(double(n) / double(total) * 100.0, 'f', 2);
}
