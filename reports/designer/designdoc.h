// The template as the designer edits it: one page of the template with its bands and objects, the
// selection, the grid, and an undo stack. Every edit is one step that undo takes back whole. The
// designer window only translates mouse and keys into these operations, so they are tested here.
//
// Design coordinates are millimetres on the designer's sheet: the bands stand one below the other,
// each under a caption strip, starting at the page's top margin; objects sit at the page's left
// margin plus their band-relative position.
#pragma once

#include "reports/engine/model.h"

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <functional>
#include <vector>

namespace rpt {

struct ObjRef {
    int band = -1;
    int index = -1;
    bool valid() const { return band >= 0 && index >= 0; }
    bool operator==(const ObjRef&) const = default;
};

enum class AlignOp { Left, Right, Top, Bottom, HCenter, VCenter, SameWidth, SameHeight };

// The grip of a selected object under the mouse.
enum class Handle {
    None,
    Move,
    TopLeft,
    Top,
    TopRight,
    Right,
    BottomRight,
    Bottom,
    BottomLeft,
    Left,
    LineStart,
    LineEnd
};

// The caption strip above every band on the designer's sheet.
constexpr double kBandCaption = 5.0;

// The defaults of a new template: A4 portrait, 10 mm margins, 宋体 16 px (12 pt).
Template NewTemplate();
FontSpec DefaultDesignFont();

// The rectangle r dragged at handle h by delta; the moved edges are passed through snap. A box
// never gets narrower or lower than 1 mm.
QRectF ResizedRect(const QRectF& r, Handle h, const QPointF& delta,
                   const std::function<double(double)>& snap);

class DesignDocument {
public:
    explicit DesignDocument(Template t = NewTemplate());

    const Template& templ() const { return m_t; }
    const ReportPage& page() const { return m_t.pages[m_page]; }
    int pageIndex() const { return m_page; }
    const ReportObject* object(ObjRef r) const;
    const ReportBand* band(int b) const;

    // Grid and snapping.
    double grid() const { return m_grid; }
    void setGrid(double mm) { m_grid = mm > 0 ? mm : 1; }
    bool snapToGrid() const { return m_snap; }
    void setSnapToGrid(bool on) { m_snap = on; }
    double snap(double v) const;

    // Selection: objects, and the band new objects and pastes go to.
    const QList<ObjRef>& selection() const { return m_sel; }
    void select(ObjRef r, bool add);
    void toggle(ObjRef r);
    void setSelection(const QList<ObjRef>& refs);
    void clearSelection() { m_sel.clear(); }
    bool isSelected(ObjRef r) const { return m_sel.contains(r); }
    int currentBand() const;
    void setCurrentBand(int b) { m_band = b; }

    // Layout of the designer's sheet.
    double bandTop(int b) const; // top of the band's body, below its caption
    double sheetHeight() const;
    int bandAt(double y) const; // the band whose caption or body holds y; -1 for none
    bool onBandCaption(QPointF p, int* band) const;
    bool onBandBottom(QPointF p, int* band) const; // the lower edge, where the band's height is dragged
    QRectF canvasRect(ObjRef r) const;             // line: its two points, as stored
    ObjRef objectAt(QPointF p) const;              // the topmost object under p
    Handle handleAt(QPointF p, ObjRef* r) const;   // a grip of a selected object
    QList<ObjRef> objectsIn(const QRectF& area) const;
    QPointF toBand(int b, QPointF canvas) const { return canvas - QPointF(page().left, bandTop(b)); }

    // Edits (each one undo step; nothing is recorded when nothing changes).
    ReportObject newObject(ObjectKind kind, QPointF bandPos) const;
    ObjRef addObject(int band, ReportObject o);
    // A memo that shows field of dataset, at bandPos of band.
    ObjRef addFieldMemo(int band, QPointF bandPos, const QString& dataset, const QString& field);
    // Moves the selection by delta (design millimetres); each object's corner lands on the grid, and
    // an object dropped over another band moves into it.
    void moveSelection(QPointF delta);
    // Moves by delta without snapping (the fine moves of the keyboard).
    void nudgeSelection(QPointF delta);
    void resizeSelection(QPointF delta); // right and bottom edges
    void setObjectRect(ObjRef r, const QRectF& rect);
    // merge: typing goes on, so the change joins the previous step of the same kind.
    void editSelection(const QString& what, const std::function<void(ReportObject&)>& f, bool merge = false);
    // A band or page edit that would leave the page no room for its content (a footer taller than
    // the page) is refused: nothing changes and the reason comes back; empty when it was made.
    QString editBand(int b, const QString& what, const std::function<void(ReportBand&)>& f);
    QString editPage(const QString& what, const std::function<void(ReportPage&)>& f);
    // Paper by name, keeping the orientation; orientation by swapping the sides.
    void setPaper(const QString& paper);
    void setLandscape(bool landscape);
    int addBand(BandType type);
    void deleteBand(int b);
    void align(AlignOp op);
    void deleteSelection();
    // The selected objects as clipboard text, and paste of such text into the current band (moved
    // by one grid step, names kept unique). paste refuses text that is not objects of a template.
    QByteArray copySelection() const;
    bool paste(const QByteArray& data, QString* error);

    bool canUndo() const { return !m_undo.empty(); }
    bool canRedo() const { return !m_redo.empty(); }
    QString undoText() const { return canUndo() ? m_undo.back().what : QString(); }
    QString redoText() const { return canRedo() ? m_redo.back().what : QString(); }
    void undo();
    void redo();
    bool modified() const { return m_revision != m_savedRevision; }
    void setSaved() { m_savedRevision = m_revision; }

    QString uniqueName(const QString& stem) const;

private:
    struct State {
        Template t;
        QList<ObjRef> sel;
        int revision;
        QString what;
    };
    void begin(const QString& what);
    void dropEmptyStep();
    ReportObject& obj(ObjRef r) { return m_t.pages[m_page].bands[r.band].objects[r.index]; }
    ReportPage& pg() { return m_t.pages[m_page]; }
    void placeSelection(QPointF delta, bool snapped);

    Template m_t;
    int m_page = 0;
    QList<ObjRef> m_sel;
    int m_band = -1;
    double m_grid = 2;
    bool m_snap = true;
    std::vector<State> m_undo, m_redo;
    int m_revision = 0, m_nextRevision = 1, m_savedRevision = 0;
    int m_mergeRevision = -1; // the step a merging edit may join
};

} // namespace rpt
