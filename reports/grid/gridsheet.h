// The grid sheet without widgets: a table of cells with their texts, fonts, alignment and borders,
// merged areas, column widths and row heights. Template cells are locked; the cells left open are
// the ones the operator fills in. Sizes are in points (1/72 inch), so the sheet has a printed size
// and the picture of it can be drawn at any resolution.
#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QtCore/qnamespace.h>

namespace gridsheet {

enum Border : int { BorderLeft = 1, BorderTop = 2, BorderRight = 4, BorderBottom = 8, BorderAll = 15 };

struct CellStyle {
    QString family;         // empty: the sheet's default family
    double pointSize = 10.5;
    bool bold = false;
    bool italic = false;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    int borders = 0; // Border bits
    bool locked = false;
    bool operator==(const CellStyle&) const = default;
};

struct Cell {
    QString text;
    CellStyle style;
    bool operator==(const Cell&) const = default;
    bool isDefault() const { return text.isEmpty() && style == CellStyle(); }
};

inline constexpr int kDefaultColumnWidth = 72; // points
inline constexpr int kDefaultRowHeight = 20;
inline constexpr int kMinExtent = 4;
inline constexpr int kMaxExtent = 2000;
inline constexpr int kMaxRows = 1000;
inline constexpr int kMaxColumns = 200;

class GridSheet {
public:
    GridSheet() = default;
    GridSheet(int rows, int columns);

    int rowCount() const { return int(m_heights.size()); }
    int columnCount() const { return int(m_widths.size()); }
    bool isEmpty() const { return m_cells.isEmpty(); }
    bool contains(int row, int column) const {
        return row >= 0 && column >= 0 && row < rowCount() && column < columnCount();
    }

    const Cell& cell(int row, int column) const;
    int columnWidth(int column) const { return m_widths.value(column); }
    int rowHeight(int row) const { return m_heights.value(row); }
    bool setColumnWidth(int column, int points);
    bool setRowHeight(int row, int points);
    // The printed size in points.
    int totalWidth() const;
    int totalHeight() const;

    // Merged areas: x/y the first column/row, width/height the columns/rows covered.
    const QList<QRect>& merges() const { return m_merges; }
    // The merged area holding the cell, or the cell alone.
    QRect areaAt(int row, int column) const;
    // Inside a merged area but not its first cell: not shown, not filled in.
    bool isCovered(int row, int column) const;

    // What the operator types: refused (false) for a locked or covered cell.
    bool enterText(int row, int column, const QString& text);
    // The designer's edits of single cells: any cell that is not covered.
    bool setText(int row, int column, const QString& text);
    bool setStyle(int row, int column, const CellStyle& style);

    // Structure (design mode). Merged areas move with their cells and grow or shrink over the rows
    // and columns inserted into or removed from them; one shrunk to a single cell is dropped.
    bool insertRows(int at, int count = 1);
    bool removeRows(int at, int count = 1);
    bool insertColumns(int at, int count = 1);
    bool removeColumns(int at, int count = 1);
    // Merges a rectangle of cells (column x, row y); refused when it overlaps a merged area only in
    // part. The first cell keeps its text; the texts of the others are dropped.
    bool merge(const QRect& area);
    // Splits the merged area holding the cell.
    bool split(int row, int column);

    // Styles of every cell in an area (merged areas count by their first cell).
    bool setFont(const QRect& area, const QString& family, double pointSize, bool bold, bool italic);
    bool setAlignment(const QRect& area, Qt::Alignment align);
    // Borders: on, the outline of the area and the lines between its cells; off, none.
    bool setBorders(const QRect& area, bool on);
    bool setLocked(const QRect& area, bool locked);

    bool operator==(const GridSheet&) const = default;

private:
    Cell& at(int row, int column) { return m_cells[row * columnCount() + column]; }
    bool validArea(const QRect& area) const;
    template <typename F> bool forArea(const QRect& area, F f);
    // The merged area covering a cell, by its index in m_merges (-1: none).
    int coverOf(int row, int column) const { return m_cover[row * columnCount() + column]; }
    void coverArea(const QRect& area, int index);
    void rebuildCover();

    QList<int> m_widths;
    QList<int> m_heights;
    QList<Cell> m_cells; // row by row
    QList<QRect> m_merges;
    // Row by row like m_cells: which merged area covers each cell, so finding a cell's area does not
    // walk every merged area (a sheet may hold tens of thousands).
    QList<int> m_cover;
};

} // namespace gridsheet
