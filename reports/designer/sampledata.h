// The made-up examination the designer lays a template's expressions over, so that a memo whose
// text would not fit its box shows while the template is designed, not first on a printed report.
// The memos are measured by the report engine's own fitting (FitMemoText), so the designer marks
// exactly what printing would shrink, grow or cut.
#pragma once

#include "reports/designer/designdoc.h"
#include "reports/engine/expr.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <utility>

namespace rpt {

// The sample's value of a field, by the field's name without regard to case; every data set the
// designer offers (the examination, the archive list, the pathology list) reads the same column
// names. *found is false for a field the sample does not hold: its expression stays as written, as
// a misspelt name does when printing.
QVariant SampleFieldValue(const QString& field, bool* found);

// Expressions at the sample: its fields, [Date] and [Time] at a fixed time, page 1 of 2, one row in
// every data set.
ExprContext SampleContext();

// A memo of fixed size whose text at the sample does not fit its box at its own font.
struct SampleOverflow {
    ObjRef ref;
    QString text;      // the memo's text at the sample
    double size = 0;   // the font size (pt) printing shrinks it to
    bool fits = false; // false: it does not fit even at kMinFitFontSize
    bool grows = false; // !fits and its band grows for it (page headers and footers do not: cut)
};

// The memos of the page, in band and object order, that would not fit at the sample. Memos that
// stretch with their text are never listed. The measurements are kept, so asking again after an
// edit measures only the memos that changed.
class SampleFitter {
public:
    QList<SampleOverflow> overflows(const ReportPage& page);

private:
    QHash<QString, std::pair<double, bool>> m_cache; // size and fits, by text, font and box
};

// The mark's words for one overflow: "缩至 8.5 磅", "6 磅仍放不下, 区域加高" or, in a page header or
// footer, "6 磅仍放不下, 打印时截断".
QString SampleOverflowNote(const SampleOverflow& o);

} // namespace rpt
