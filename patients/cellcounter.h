// The bone-marrow differential count without its window: the forty cell types with their fields
// and keys, one count per type and smear, a total per smear and the shares of each total.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <Qt>
#include <array>
#include <vector>

// A key as the count fields receive it: the Qt key and whether it came from the keypad, which keeps
// keypad digits apart from the digits of the main row.
struct CounterKey {
    int key = 0;
    bool keypad = false;
    bool operator==(const CounterKey&) const = default;
};

struct CellType {
    QString name;
    QString bloodField, marrowField;               // count fields (血片 "_xp", 髓片 "_sp")
    QString bloodPercentField, marrowPercentField; // empty for the types without a key
    QList<CounterKey> keys;
    bool counted() const { return !keys.isEmpty(); }
};

// The forty types in the order the window lists them: the fourteen counted ones first.
const std::vector<CellType>& CellTypes();

// The type a key counts; -1 for a key that counts nothing.
int CellTypeForKey(CounterKey key);
// The Windows key code the key has on the stations that came before (letters and main-row digits
// are their character, F1.. are 112.., keypad digits 96.., keypad + 107, separator 108); other keys
// give the Qt key.
int KeyCodeOf(CounterKey key);

enum class Smear { Blood = 0, Marrow = 1 };

class CellCounter {
public:
    CellCounter();
    // Counts the key's type in the smear and the smear's total; false (nothing changed) for a key
    // that counts nothing.
    bool Press(Smear smear, CounterKey key);
    int Count(int type, Smear smear) const { return m_counts.at(size_t(type))[size_t(smear)]; }
    int Total(Smear smear) const { return m_totals[size_t(smear)]; }
    // The count as its field shows it: nothing for 0.
    QString CountText(int type, Smear smear) const;
    QString TotalText(Smear smear) const;
    // count ÷ the smear's total × 100 with two decimals; empty while either is 0.
    QString PercentText(int type, Smear smear) const;

private:
    std::vector<std::array<int, 2>> m_counts;
    std::array<int, 2> m_totals{};
};
