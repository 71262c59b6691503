// Date ranges that follow the calendar. A range a preset set ("当天", "三天", "一周" ...) belongs to
// the day it was set on; once the clock has passed midnight and the pickers still show that range,
// the preset is applied again for the new day before the range is used. A range the operator set by
// hand stays as set.
#pragma once

#include <QDate>

class PresetRange {
public:
    // The preset set from..to on day.
    void Set(const QDate& day, const QDate& from, const QDate& to) {
        m_day = day;
        m_from = from;
        m_to = to;
    }
    void Forget() { m_day = QDate(); }
    // True when the shown range is the preset's of a day before today: the caller applies it again.
    bool Stale(const QDate& today, const QDate& from, const QDate& to) const {
        return m_day.isValid() && m_day != today && from == m_from && to == m_to;
    }

private:
    QDate m_day, m_from, m_to;
};
