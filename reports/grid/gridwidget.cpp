/*
 * Shows a GridSheet in a table view and turns typing and header drags into changes of that sheet.
 * The model holds the sheet and answers the view from it; the widget adds the text line, the sizes
 * and the spans, which a table view does not take from its model. Replacing the sheet or switching
 * the mode resets the model, and the reset handler applies sizes and spans again. Text runs the
 * other way: line or cell editor, setData, the sheet, then edited(). m_updating marks changes the
 * widget makes itself, so their signals are not taken for the operator's.
 */
#include "reports/grid/gridwidget.h"

#include "reports/grid/gridfile.h"
#include "reports/grid/gridrender.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include <cmath>

namespace gridsheet {

namespace {

// Letters count without a zero digit, hence the c - 1 in both places. Column 0 gives A and 25
// gives Z; column 26 becomes 27, yields A, leaves 26 / 26 = 1, yields another A and ends as AA.
QString columnName(int c) {
    QString name;
    for (++c; c > 0; c = (c - 1) / 26)
        name.prepend(QChar(u'A' + (c - 1) % 26));
    return name;
}

// Cell borders as the picture draws them, over the view's own painting.
class BorderDelegate : public QStyledItemDelegate {
public:
    BorderDelegate(GridTableModel* model, QObject* parent) : QStyledItemDelegate(parent), m_model(model) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The base class paints background and text first; lines drawn before it would be covered
        // by the cell's background.
        QStyledItemDelegate::paint(p, option, index);
        const int b = m_model->sheet().cell(index.row(), index.column()).style.borders;
        if (!b)
            return;
        p->save();
        p->setPen(QPen(Qt::black, 1));
        // For a merged area the view passes the rectangle of the whole span, so the first cell's
        // borders run around the entire area.
        const QRect r = option.rect;
        if (b & BorderLeft)
            p->drawLine(r.topLeft(), r.bottomLeft());
        if (b & BorderRight)
            p->drawLine(r.topRight(), r.bottomRight());
        if (b & BorderTop)
            p->drawLine(r.topLeft(), r.topRight());
        if (b & BorderBottom)
            p->drawLine(r.bottomLeft(), r.bottomRight());
        // The view paints its other cells with the same painter, so the black pen must not outlive
        // this cell.
        p->restore();
    }

private:
    GridTableModel* m_model;
};

} // namespace

void GridTableModel::setSheet(const GridSheet& sheet) {
    // The reset makes the view drop its current cell and selection, and its end signal makes the
    // widget lay out the new sheet.
    beginResetModel();
    m_sheet = sheet;
    endResetModel();
}

void GridTableModel::setDesignMode(bool on) {
    // The mode changes flags and backgrounds of the whole table, so a full reset is used in place
    // of dataChanged. It costs the view its current cell.
    beginResetModel();
    m_design = on;
    endResetModel();
}

QVariant GridTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    const Cell& cell = m_sheet.cell(index.row(), index.column());
    const bool covered = m_sheet.isCovered(index.row(), index.column());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // A covered cell shows as empty even if the sheet still holds a text for it.
        return covered ? QString() : cell.text;
    case Qt::FontRole:
        return CellFont(cell.style, m_scale);
    case Qt::TextAlignmentRole:
        return int(cell.style.align);
    case Qt::BackgroundRole:
        // The cells to fill in stand out; in design mode the locked ones are marked.
        if (m_design)
            return cell.style.locked ? QColor(0xee, 0xf2, 0xf8) : QColor(Qt::white);
        return cell.style.locked ? QColor(Qt::white) : QColor(0xff, 0xfd, 0xe8);
    case Qt::ForegroundRole:
        return QColor(Qt::black);
    default:
        return {};
    }
}

bool GridTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    const QString text = value.toString();
    // Unchanged text counts as success but raises no signal, so closing a cell editor without
    // typing is not reported as an edit.
    if (text == m_sheet.cell(index.row(), index.column()).text)
        return true;
    // The sheet has the last word: enterText refuses locked cells, setText takes them, and both
    // refuse covered ones.
    const bool ok = m_design ? m_sheet.setText(index.row(), index.column(), text)
                             : m_sheet.enterText(index.row(), index.column(), text);
    if (!ok)
        return false;
    Q_EMIT dataChanged(index, index);
    Q_EMIT edited();
    return true;
}

Qt::ItemFlags GridTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const int r = index.row(), c = index.column();
    // Same rule as in setData, told to the view beforehand so that no editor opens on a cell that
    // would refuse the text. showCurrent also reads this flag for the line.
    if (!m_sheet.isCovered(r, c) && (m_design || !m_sheet.cell(r, c).style.locked))
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant GridTableModel::headerData(int section, Qt::Orientation o, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    return o == Qt::Horizontal ? QVariant(columnName(section)) : QVariant(section + 1);
}

GridSheetWidget::GridSheetWidget(QWidget* parent) : QWidget(parent) {
    m_model = new GridTableModel(this);
    m_model->setPixelsPerPoint(logicalDpiX() / 72.0);
    m_cellText = new QLineEdit(this);
    m_cellText->setObjectName(QStringLiteral("CellText"));
    m_cellText->setAccessibleName(QStringLiteral("单元格内容"));
    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("GridView"));
    m_view->setAccessibleName(QStringLiteral("表格"));
    m_view->setModel(m_model);
    // The view does not take ownership of a delegate, so the view is given as its parent to have
    // it deleted.
    m_view->setItemDelegate(new BorderDelegate(m_model, m_view));
    m_view->setWordWrap(true);
    m_view->setStyleSheet(QStringLiteral("QTableView { gridline-color: #d8d8d8; background: white; }"));
    m_view->horizontalHeader()->setMinimumSectionSize(kMinExtent);
    m_view->verticalHeader()->setMinimumSectionSize(kMinExtent);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    v->addWidget(m_cellText);
    v->addWidget(m_view, 1);
    // Runs before the modelReset connection below, so this first reset of a still empty model
    // triggers no layout.
    setDesignMode(false);

    // While the operator types in the line, showCurrent finds the same text there and leaves the
    // line alone, so the cursor keeps its place.
    connect(m_model, &GridTableModel::edited, this, [this] {
        showCurrent();
        Q_EMIT edited();
    });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        applySizes();
        showCurrent();
    });
    // The selection model exists from setModel on, so this connection has to come after it.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { showCurrent(); });
    // What is typed into the line goes into the current cell as it is typed.
    connect(m_cellText, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (m_updating)
            return;
        const QModelIndex i = m_view->currentIndex();
        if (i.isValid())
            m_model->setData(i, text, Qt::EditRole);
    });
    // Builds the handler for one header; the flag says whether a section is a column or a row.
    auto resized = [this](bool columns) {
        return [this, columns](int section, int, int size) {
            if (m_updating || !m_model->designMode())
                return;
            // Pixels back to points: at 96 dpi a column dragged to 100 pixels becomes 75 points. A
            // drag to almost nothing is stored as kMinExtent.
            const int points = std::max(kMinExtent, int(std::lround(size * 72.0 / logicalDpiX())));
            if (columns ? m_model->setColumnWidthPoints(section, points) : m_model->setRowHeightPoints(section, points))
                Q_EMIT edited();
        };
    };
    connect(m_view->horizontalHeader(), &QHeaderView::sectionResized, this, resized(true));
    connect(m_view->verticalHeader(), &QHeaderView::sectionResized, this, resized(false));
}

void GridSheetWidget::setSheet(const GridSheet& sheet) {
    // Noted before the reset, which clears it. The cell becomes current again if the new sheet
    // still has that position.
    const QModelIndex current = m_view->currentIndex();
    m_model->setSheet(sheet);
    if (current.isValid() && sheet.contains(current.row(), current.column()))
        m_view->setCurrentIndex(m_model->index(current.row(), current.column()));
}

void GridSheetWidget::setDesignMode(bool on) {
    m_model->setDesignMode(on);
    m_view->setShowGrid(on);
    m_view->horizontalHeader()->setVisible(on);
    m_view->verticalHeader()->setVisible(on);
    // Fixed stops the operator's dragging; applySizes can still set sizes from code.
    m_view->horizontalHeader()->setSectionResizeMode(on ? QHeaderView::Interactive : QHeaderView::Fixed);
    m_view->verticalHeader()->setSectionResizeMode(on ? QHeaderView::Interactive : QHeaderView::Fixed);
}

void GridSheetWidget::applySizes() {
    // Each size set below makes the header emit sectionResized, which in design mode would
    // otherwise be stored and reported as an edit.
    m_updating = true;
    const GridSheet& s = m_model->sheet();
    const double scale = logicalDpiX() / 72.0;
    // Spans belong to the view and survive a change of sheet, so the old ones go before the new
    // ones are set.
    m_view->clearSpans();
    for (int c = 0; c < s.columnCount(); ++c)
        m_view->setColumnWidth(c, int(std::lround(s.columnWidth(c) * scale)));
    for (int r = 0; r < s.rowCount(); ++r)
        m_view->setRowHeight(r, int(std::lround(s.rowHeight(r) * scale)));
    // The rectangle counts columns in x and rows in y, while setSpan takes the row first.
    for (const QRect& m : s.merges())
        m_view->setSpan(m.y(), m.x(), m.height(), m.width());
    m_updating = false;
}

void GridSheetWidget::showCurrent() {
    const QModelIndex i = m_view->currentIndex();
    m_updating = true;
    if (i.isValid()) {
        const QString text = m_model->data(i, Qt::EditRole).toString();
        // Setting equal text would still move the cursor to the end, in the middle of the
        // operator's typing.
        if (m_cellText->text() != text)
            m_cellText->setText(text);
        m_cellText->setReadOnly(!(m_model->flags(i) & Qt::ItemIsEditable));
    } else {
        m_cellText->clear();
        m_cellText->setReadOnly(true);
    }
    m_updating = false;
}

bool GridSheetWidget::openTemplate(const QString& file, QString* error) {
    // Read into a separate sheet, so a failure halfway leaves the displayed one untouched. The
    // replacement does not emit edited().
    GridSheet s;
    if (!OpenTemplate(file, &s, error))
        return false;
    setSheet(s);
    return true;
}

bool GridSheetWidget::loadXml(const QString& file, QString* error) {
    GridSheet s;
    if (!LoadXml(file, &s, error))
        return false;
    setSheet(s);
    return true;
}

bool GridSheetWidget::saveXml(const QString& file, QString* error) const {
    return SaveXml(file, sheet(), error);
}

bool GridSheetWidget::savePicture(const QString& file, QString* error) const {
    return SavePicture(file, sheet(), error);
}

// Returns the rectangle around all picked cells: picking A1 and C3 gives three columns by three
// rows, with the unpicked cells between them. With neither selection nor current cell, the first
// cell of a non-empty sheet is returned.
QRect GridSheetWidget::selectedArea() const {
    const GridSheet& s = sheet();
    QRect area;
    const QModelIndexList picked = m_view->selectionModel()->selectedIndexes();
    for (const QModelIndex& i : picked)
        area = area.isValid() ? area.united(s.areaAt(i.row(), i.column())) : s.areaAt(i.row(), i.column());
    if (!area.isValid()) {
        const QModelIndex i = m_view->currentIndex();
        if (i.isValid())
            area = s.areaAt(i.row(), i.column());
        else if (!s.isEmpty())
            area = QRect(0, 0, 1, 1);
    }
    return area;
}

void GridSheetWidget::selectArea(const QRect& area) {
    // bottom() and right() are the last row and column inside the area, so testing two corners is
    // enough.
    if (!area.isValid() || !sheet().contains(area.top(), area.left()) || !sheet().contains(area.bottom(), area.right()))
        return;
    // Has to come first: setting the current cell replaces the selection by that one cell.
    m_view->setCurrentIndex(m_model->index(area.top(), area.left()));
    m_view->selectionModel()->select(
        QItemSelection(m_model->index(area.top(), area.left()), m_model->index(area.bottom(), area.right())),
        QItemSelectionModel::ClearAndSelect);
}

} // namespace gridsheet
