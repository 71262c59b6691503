// The grid sheet on screen: a table view over the sheet with a line above it that shows and edits
// the current cell's text. In entry mode only open (unlocked) cells take text; in design mode every
// cell does and the headers resize columns and rows. The widget offers the sheet's four file
// operations; what it shows is always the sheet it holds.
#pragma once

#include "reports/grid/gridsheet.h"

#include <QAbstractTableModel>
#include <QWidget>

class QLineEdit;
class QTableView;

namespace gridsheet {

class GridTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit GridTableModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    const GridSheet& sheet() const { return m_sheet; }
    void setSheet(const GridSheet& sheet);
    void setDesignMode(bool on);
    bool designMode() const { return m_design; }
    void setPixelsPerPoint(double scale) { m_scale = scale; }
    // Column widths and row heights follow the view's headers in design mode.
    bool setColumnWidthPoints(int column, int points) { return m_sheet.setColumnWidth(column, points); }
    bool setRowHeightPoints(int row, int points) { return m_sheet.setRowHeight(row, points); }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_sheet.rowCount(); }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : m_sheet.columnCount();
    }
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

Q_SIGNALS:
    void edited();

private:
    GridSheet m_sheet;
    bool m_design = false;
    double m_scale = 96.0 / 72.0;
};

class GridSheetWidget : public QWidget {
    Q_OBJECT
public:
    explicit GridSheetWidget(QWidget* parent = nullptr);

    const GridSheet& sheet() const { return m_model->sheet(); }
    void setSheet(const GridSheet& sheet);
    void setDesignMode(bool on);
    bool designMode() const { return m_model->designMode(); }

    // The four file operations; on failure the sheet stays as it was and *error names the file.
    bool openTemplate(const QString& file, QString* error = nullptr);
    bool loadXml(const QString& file, QString* error = nullptr);
    bool saveXml(const QString& file, QString* error = nullptr) const;
    bool savePicture(const QString& file, QString* error = nullptr) const;

    // The selected cells as one rectangle (column x, row y), merged areas included; the current cell
    // alone when nothing is selected; invalid for an empty sheet.
    QRect selectedArea() const;
    void selectArea(const QRect& area);
    QTableView* view() const { return m_view; }
    QLineEdit* cellText() const { return m_cellText; }

Q_SIGNALS:
    // The operator changed the sheet (a text, a width or a height).
    void edited();

private:
    void applySizes();
    void showCurrent();

    GridTableModel* m_model;
    QTableView* m_view;
    QLineEdit* m_cellText;
    bool m_updating = false;
};

} // namespace gridsheet
