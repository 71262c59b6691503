// Timing of the benchmarks: the median of several runs, in milliseconds.
#pragma once

#include <QElapsedTimer>
#include <QList>
#include <algorithm>

namespace bench {

inline double Median(QList<double> v) {
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

template <class F> double MedianMs(int runs, F f) {
    QList<double> t;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer e;
        e.start();
        f();
        t << e.nsecsElapsed() / 1e6;
    }
    return Median(t);
}

// How a benchmark says whether its budget holds.
inline const char* Verdict(bool holds) {
    return holds ? "holds" : "does not hold";
}

} // namespace bench
