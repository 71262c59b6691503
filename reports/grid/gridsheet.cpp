/*
 * Holds a table as cells in row-major order, with a list of merged areas and, for each cell, the
 * index of its area in that list or -1. Lookups go through this index, so whatever moves cells or
 * renumbers the areas must bring it up to date before returning. Editing methods check their
 * arguments first and return false with the sheet unchanged. Text of a merged area lives in its
 * top-left cell; the other cells count as covered and refuse text.
 */
#include "reports/grid/gridsheet.h"

#include <algorithm>
#include <functional>

namespace gridsheet {

namespace {

const Cell& emptyCell() {
    // Static, so that the reference cell() returns for a position outside the sheet stays valid.
    static const Cell c;
    return c;
}

// One merged area along one axis after rows (or columns) were inserted at `at`.
void growSpan(int& first, int& span, int at, int count) {
    // For an area on rows 2 to 4, inserting at 2 moves it down, inserting at 4 stretches it, and
    // inserting at 5 leaves it alone.
    if (at <= first)
        first += count;
    else if (at < first + span)
        span += count;
}

// The same after [at, at + count) were removed; span 0 when nothing is left.
void shrinkSpan(int& first, int& span, int at, int count) {
    const int last = first + span - 1;
    const int end = at + count;
    // Counts the removed lines that lay ahead of the area (it moves up by these) and below, those
    // inside it (it shrinks by these). Rows 5 to 8 with 3 to 6 removed: before = 5 - 3 = 2, inside
    // = 7 - 5 = 2, which leaves first 3 and span 2.
    const int before = std::clamp(std::min(end, first) - at, 0, count);
    const int inside = std::max(0, std::min(end, last + 1) - std::max(at, first));
    first -= before;
    span -= inside;
}

} // namespace

GridSheet::GridSheet(int rows, int columns) {
    rows = std::clamp(rows, 0, kMaxRows);
    columns = std::clamp(columns, 0, kMaxColumns);
    // A sheet with no rows or no columns keeps all its lists empty, so it never has a size along
    // one axis only.
    if (rows == 0 || columns == 0)
        return;
    m_widths = QList<int>(columns, kDefaultColumnWidth);
    m_heights = QList<int>(rows, kDefaultRowHeight);
    m_cells = QList<Cell>(rows * columns);
    m_cover = QList<int>(rows * columns, -1);
}

// Only writes the given index; entries of areas that have gone are cleared by rebuildCover.
void GridSheet::coverArea(const QRect& area, int index) {
    for (int r = area.top(); r <= area.bottom(); ++r)
        for (int c = area.left(); c <= area.right(); ++c)
            m_cover[r * columnCount() + c] = index;
}

void GridSheet::rebuildCover() {
    // Starting from -1 everywhere drops entries of areas that were removed or have moved.
    m_cover = QList<int>(m_cells.size(), -1);
    for (int i = 0; i < m_merges.size(); ++i)
        coverArea(m_merges[i], i);
}

const Cell& GridSheet::cell(int row, int column) const {
    return contains(row, column) ? m_cells[row * columnCount() + column] : emptyCell();
}

bool GridSheet::setColumnWidth(int column, int points) {
    // Sizes outside the limits are refused, not clamped.
    if (column < 0 || column >= columnCount() || points < kMinExtent || points > kMaxExtent)
        return false;
    m_widths[column] = points;
    return true;
}

bool GridSheet::setRowHeight(int row, int points) {
    if (row < 0 || row >= rowCount() || points < kMinExtent || points > kMaxExtent)
        return false;
    m_heights[row] = points;
    return true;
}

int GridSheet::totalWidth() const {
    int w = 0;
    for (int x : m_widths)
        w += x;
    return w;
}

int GridSheet::totalHeight() const {
    int h = 0;
    for (int y : m_heights)
        h += y;
    return h;
}

QRect GridSheet::areaAt(int row, int column) const {
    const int i = contains(row, column) ? coverOf(row, column) : -1;
    // A cell outside any merged area, or a position outside the sheet, is its own 1 x 1 area, so
    // callers need no special case.
    return i >= 0 ? m_merges[i] : QRect(column, row, 1, 1);
}

bool GridSheet::isCovered(int row, int column) const {
    const QRect a = areaAt(row, column);
    return a.x() != column || a.y() != row;
}

// The entry path that respects the lock; setText below writes to locked cells too.
bool GridSheet::enterText(int row, int column, const QString& text) {
    if (!contains(row, column) || isCovered(row, column) || cell(row, column).style.locked)
        return false;
    at(row, column).text = text;
    return true;
}

bool GridSheet::setText(int row, int column, const QString& text) {
    if (!contains(row, column) || isCovered(row, column))
        return false;
    at(row, column).text = text;
    return true;
}

// Covered cells take a style as well, and it shows again once the area is split.
bool GridSheet::setStyle(int row, int column, const CellStyle& style) {
    if (!contains(row, column))
        return false;
    at(row, column).style = style;
    return true;
}

bool GridSheet::insertRows(int at, int count) {
    // Inserting at rowCount() appends. An empty sheet cannot grow this way, as it has no columns
    // to fill.
    if (columnCount() == 0 || at < 0 || at > rowCount() || count < 1 || rowCount() + count > kMaxRows)
        return false;
    // A new row takes the look of the row above it (or below, at the top), without its texts.
    const int model = at > 0 ? at - 1 : 0;
    // The styles are collected before the insertion, which shifts the cells they are read from.
    QList<Cell> added;
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < columnCount(); ++c)
            added.append(Cell{QString(), cell(model, c).style});
    m_cells.insert(at * columnCount(), added.size(), Cell());
    std::copy(added.begin(), added.end(), m_cells.begin() + at * columnCount());
    m_heights.insert(at, count, m_heights.value(model, kDefaultRowHeight));
    // An insertion inside a merged area widens it over the new rows; their cells have no text, as
    // covered cells must.
    for (QRect& m : m_merges) {
        int y = m.y(), h = m.height();
        growSpan(y, h, at, count);
        m = QRect(m.x(), y, m.width(), h);
    }
    rebuildCover();
    return true;
}

bool GridSheet::removeRows(int at, int count) {
    // At least one row has to remain, so removing all of them is refused.
    if (at < 0 || count < 1 || at + count > rowCount() || count == rowCount())
        return false;
    m_cells.remove(at * columnCount(), count * columnCount());
    m_heights.remove(at, count);
    QList<QRect> kept;
    for (const QRect& m : m_merges) {
        int y = m.y(), h = m.height();
        shrinkSpan(y, h, at, count);
        // An area cut down to a single cell is no longer a merge: a 2 x 1 area that loses a row is
        // dropped. If its first row goes, its text goes with it.
        if (h > 0 && (h > 1 || m.width() > 1))
            kept.append(QRect(m.x(), y, m.width(), h));
    }
    m_merges = kept;
    rebuildCover();
    return true;
}

bool GridSheet::insertColumns(int at, int count) {
    if (rowCount() == 0 || at < 0 || at > columnCount() || count < 1 || columnCount() + count > kMaxColumns)
        return false;
    const int model = at > 0 ? at - 1 : 0;
    const int oldColumns = columnCount();
    QList<Cell> cells;
    cells.reserve(rowCount() * (oldColumns + count));
    // Cells are stored row by row, so new columns touch each row and the list is built anew. The
    // inner loop runs one step past the last old column so that at == oldColumns still adds cells
    // at the row's end.
    for (int r = 0; r < rowCount(); ++r)
        for (int c = 0; c <= oldColumns; ++c) {
            // The new cells come before the old cell at this position and take the style of the
            // column to the left, or of the first column when inserted at 0.
            if (c == at)
                for (int i = 0; i < count; ++i)
                    cells.append(Cell{QString(), m_cells[r * oldColumns + model].style});
            if (c < oldColumns)
                cells.append(m_cells[r * oldColumns + c]);
        }
    m_cells = cells;
    m_widths.insert(at, count, m_widths.value(model, kDefaultColumnWidth));
    for (QRect& m : m_merges) {
        int x = m.x(), w = m.width();
        growSpan(x, w, at, count);
        m = QRect(x, m.y(), w, m.height());
    }
    rebuildCover();
    return true;
}

bool GridSheet::removeColumns(int at, int count) {
    if (at < 0 || count < 1 || at + count > columnCount() || count == columnCount())
        return false;
    const int oldColumns = columnCount();
    QList<Cell> cells;
    // Copies the cells outside the removed columns in their old order, which keeps the list
    // row-major at the new width.
    for (int r = 0; r < rowCount(); ++r)
        for (int c = 0; c < oldColumns; ++c)
            if (c < at || c >= at + count)
                cells.append(m_cells[r * oldColumns + c]);
    m_cells = cells;
    m_widths.remove(at, count);
    QList<QRect> kept;
    for (const QRect& m : m_merges) {
        int x = m.x(), w = m.width();
        shrinkSpan(x, w, at, count);
        if (w > 0 && (w > 1 || m.height() > 1))
            kept.append(QRect(x, m.y(), w, m.height()));
    }
    m_merges = kept;
    rebuildCover();
    return true;
}

bool GridSheet::validArea(const QRect& area) const {
    // A valid QRect has its edges in order, so two opposite corners inside the sheet mean the
    // whole area is inside.
    return area.isValid() && contains(area.top(), area.left()) && contains(area.bottom(), area.right());
}

bool GridSheet::merge(const QRect& area) {
    if (!validArea(area) || (area.width() == 1 && area.height() == 1))
        return false;
    // Only the cells of the area are looked at, so reading a file of many merged areas stays linear.
    QList<int> absorbed;
    for (int r = area.top(); r <= area.bottom(); ++r)
        for (int c = area.left(); c <= area.right(); ++c)
            if (const int i = coverOf(r, c); i >= 0 && !absorbed.contains(i)) {
                // An area that is only partly inside the new one is refused, since merged areas
                // must not overlap: columns 1 to 2 cannot be joined by a merge of columns 0 to 1.
                // No cell has been changed up to here.
                if (!area.contains(m_merges[i]))
                    return false;
                absorbed.append(i);
            }
    // Only the top-left text survives; the others are discarded, and a later split does not bring
    // them back.
    for (int r = area.top(); r <= area.bottom(); ++r)
        for (int c = area.left(); c <= area.right(); ++c)
            if (r != area.top() || c != area.left())
                at(r, c).text.clear();
    if (absorbed.isEmpty()) {
        // The new area goes to the end of the list, so the existing indexes stay right and only
        // its own cells need marking.
        m_merges.append(area);
        coverArea(area, int(m_merges.size()) - 1);
        return true;
    }
    // A merge over smaller merged areas (the designer's): they go, and the index is made anew.
    std::sort(absorbed.begin(), absorbed.end(), std::greater<int>());
    // Highest index first, because removeAt shifts the later entries down: with 1 and 3 absorbed,
    // removing 1 first would turn 3 into 2.
    for (int i : absorbed)
        m_merges.removeAt(i);
    m_merges.append(area);
    rebuildCover();
    return true;
}

bool GridSheet::split(int row, int column) {
    const int i = contains(row, column) ? coverOf(row, column) : -1;
    if (i < 0)
        return false;
    m_merges.removeAt(i);
    // Areas after the removed one have moved down by one, so their cells need new indexes too.
    rebuildCover();
    return true;
}

// Hands f each cell's style by reference, covered cells included, so f changes the sheet directly.
// An area that reaches outside the sheet is refused as a whole.
template <typename F> bool GridSheet::forArea(const QRect& area, F f) {
    if (!validArea(area))
        return false;
    for (int r = area.top(); r <= area.bottom(); ++r)
        for (int c = area.left(); c <= area.right(); ++c)
            f(r, c, at(r, c).style);
    return true;
}

bool GridSheet::setFont(const QRect& area, const QString& family, double pointSize, bool bold, bool italic) {
    // A size outside 4 to 200 points leaves the family, bold and italic unchanged too.
    if (pointSize < 4 || pointSize > 200)
        return false;
    return forArea(area, [&](int, int, CellStyle& s) {
        s.family = family;
        s.pointSize = pointSize;
        s.bold = bold;
        s.italic = italic;
    });
}

bool GridSheet::setAlignment(const QRect& area, Qt::Alignment align) {
    return forArea(area, [&](int, int, CellStyle& s) { s.align = align; });
}

bool GridSheet::setBorders(const QRect& area, bool on) {
    // A line between two cells can be drawn by either of them, so switching borders off also
    // clears the facing side of the cells just outside the area. For columns 2 to 3, column 1
    // loses its right border and column 4 its left one. Switching on sets only the area's own
    // cells.
    return forArea(area, [&](int r, int c, CellStyle& s) {
        s.borders = on ? int(BorderAll) : 0;
        if (on)
            return;
        // The neighbours' lines along the area's edge are the area's outline too.
        if (contains(r, c - 1) && c == area.left())
            at(r, c - 1).style.borders &= ~BorderRight;
        if (contains(r, c + 1) && c == area.right())
            at(r, c + 1).style.borders &= ~BorderLeft;
        if (contains(r - 1, c) && r == area.top())
            at(r - 1, c).style.borders &= ~BorderBottom;
        if (contains(r + 1, c) && r == area.bottom())
            at(r + 1, c).style.borders &= ~BorderTop;
    });
}

bool GridSheet::setLocked(const QRect& area, bool locked) {
    // The lock is part of the style, so a later setStyle replaces it as well.
    return forArea(area, [&](int, int, CellStyle& s) { s.locked = locked; });
}

} // namespace gridsheet
