/*
 * Keeps the report template being designed together with its selection and undo history, and
 * answers the mouse questions of the design canvas. Objects store rectangles relative to their
 * band; canvasRect and bandTop turn these into canvas positions, where the bands stand one below
 * another, each under a caption strip. Hit tests work on the canvas and return an ObjRef, a band
 * and an index, which stays right only until objects or bands are inserted or removed. An edit
 * calls begin first, which saves the whole state as an undo step, then changes the template; edits
 * that may change nothing end with dropEmptyStep.
 */
#include "reports/designer/designdoc.h"

#include <QLineF>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace rpt {

namespace {

constexpr double kGrip = 1.2;    // half the side of a resize grip, mm
constexpr double kLineHit = 1.0; // how near a line the mouse must be, mm
// The least width and height, in mm, that ResizedRect leaves a box.
constexpr double kMinSide = 1.0;

// Projects p onto the line through a and b and clamps the foot to the segment, so beyond an end
// the distance is to that end. For a (0,0), b (10,0): p (5,3) gives t 0.5 and distance 3, p (12,0)
// gives t 1.2, clamped to 1, and distance 2. A segment of no length counts as the point a.
double distanceToSegment(QPointF p, QPointF a, QPointF b) {
    const QPointF d = b - a;
    const double len2 = d.x() * d.x() + d.y() * d.y();
    double t = len2 > 0 ? QPointF::dotProduct(p - a, d) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return QLineF(p, a + t * d).length();
}

} // namespace

FontSpec DefaultDesignFont() {
    FontSpec f;
    f.family = QStringLiteral("宋体");
    f.size = 12; // 16 px at 96 dpi
    return f;
}

// The constructor falls back on this layout too. The master band gets the same dataset name, "db",
// that addBand gives a new MasterData band.
Template NewTemplate() {
    ReportPage p;
    p.paper = QStringLiteral("A4");
    PaperSize(p.paper, &p.width, &p.height);
    p.left = p.top = p.right = p.bottom = 10;
    ReportBand title;
    title.type = BandType::ReportTitle;
    title.name = QStringLiteral("ReportTitle1");
    title.height = 20;
    ReportBand master;
    master.type = BandType::MasterData;
    master.name = QStringLiteral("MasterData1");
    master.height = 60;
    master.dataset = QStringLiteral("db");
    ReportBand footer;
    footer.type = BandType::PageFooter;
    footer.name = QStringLiteral("PageFooter1");
    footer.height = 10;
    p.bands = {title, master, footer};
    Template t;
    t.pages.push_back(p);
    return t;
}

// Moves just the edges the handle holds and snaps those, so the opposite edges keep their place
// even when off the grid. delta counts from r as passed in, not from an earlier step of a drag.
QRectF ResizedRect(const QRectF& r, Handle h, const QPointF& delta,
                   const std::function<double(double)>& snap) {
    double l = r.left(), t = r.top(), rt = r.right(), b = r.bottom();
    switch (h) {
    case Handle::TopLeft:
        l = snap(l + delta.x());
        t = snap(t + delta.y());
        break;
    case Handle::Top:
        t = snap(t + delta.y());
        break;
    case Handle::TopRight:
        rt = snap(rt + delta.x());
        t = snap(t + delta.y());
        break;
    case Handle::Right:
        rt = snap(rt + delta.x());
        break;
    case Handle::BottomRight:
        rt = snap(rt + delta.x());
        b = snap(b + delta.y());
        break;
    case Handle::Bottom:
        b = snap(b + delta.y());
        break;
    case Handle::BottomLeft:
        l = snap(l + delta.x());
        b = snap(b + delta.y());
        break;
    case Handle::Left:
        l = snap(l + delta.x());
        break;
    // Line ends return before the minimum size below: a line may be flat, or run left or up with a
    // negative width or height, and its topLeft and bottomRight remain its start and end.
    case Handle::LineStart:
        return QRectF(QPointF(snap(l + delta.x()), snap(t + delta.y())), r.bottomRight());
    case Handle::LineEnd:
        return QRectF(r.topLeft(), QPointF(snap(rt + delta.x()), snap(b + delta.y())));
    case Handle::None:
    case Handle::Move:
        // A move is not snapped here.
        return r.translated(delta);
    }
    // The edge that was dragged stops 1 mm before the opposite one.
    if (rt - l < kMinSide) {
        if (h == Handle::TopLeft || h == Handle::Left || h == Handle::BottomLeft)
            l = rt - kMinSide;
        else
            rt = l + kMinSide;
    }
    if (b - t < kMinSide) {
        if (h == Handle::TopLeft || h == Handle::Top || h == Handle::TopRight)
            t = b - kMinSide;
        else
            b = t + kMinSide;
    }
    return QRectF(QPointF(l, t), QPointF(rt, b));
}

DesignDocument::DesignDocument(Template t) : m_t(std::move(t)) {
    if (m_t.pages.empty())
        m_t = NewTemplate();
}

// Null when the band or the index is out of range, so stale references can be tested with it. The
// pointer goes into the band's vector and must not be kept across an insertion or removal.
const ReportObject* DesignDocument::object(ObjRef r) const {
    const ReportBand* b = band(r.band);
    if (!b || r.index < 0 || r.index >= int(b->objects.size()))
        return nullptr;
    return &b->objects[r.index];
}

const ReportBand* DesignDocument::band(int b) const {
    if (b < 0 || b >= int(page().bands.size()))
        return nullptr;
    return &page().bands[b];
}

// Rounds to the nearest multiple of the grid step: with a step of 2.5, 6.1 becomes 5. m_grid must
// not be zero while snapping is on.
double DesignDocument::snap(double v) const {
    if (!m_snap)
        return v;
    return std::round(v / m_grid) * m_grid;
}

// Keeps the order of selection, which align relies on for its reference object. A reference that
// names no object adds nothing, but without add the old selection is still cleared.
void DesignDocument::select(ObjRef r, bool add) {
    if (!add)
        m_sel.clear();
    if (object(r) && !m_sel.contains(r))
        m_sel << r;
    if (r.valid())
        m_band = r.band;
}

// An object switched on again goes to the end of the selection order. Switching one off leaves the
// current band as it was.
void DesignDocument::toggle(ObjRef r) {
    if (m_sel.contains(r))
        m_sel.removeAll(r);
    else
        select(r, true);
}

// Goes through select, so duplicates and missing objects drop out and the band of the last valid
// reference becomes current.
void DesignDocument::setSelection(const QList<ObjRef>& refs) {
    m_sel.clear();
    for (const ObjRef& r : refs)
        select(r, true);
}

// The band that paste fills. m_band is checked against the page again because undo and redo change
// the bands without adjusting it. Returns -1 when nothing is selected and the page has no bands.
int DesignDocument::currentBand() const {
    if (band(m_band))
        return m_band;
    if (!m_sel.isEmpty())
        return m_sel.first().band;
    // A data band, else the first band.
    for (int i = 0; i < int(page().bands.size()); ++i)
        if (page().bands[i].type == BandType::MasterData)
            return i;
    return page().bands.empty() ? -1 : 0;
}

// The canvas y where the band's content starts, below its own caption. With a top margin of 10 and
// a first band 20 high, the second band starts at 30 plus two captions.
double DesignDocument::bandTop(int b) const {
    double y = page().top;
    for (int i = 0; i < b && i < int(page().bands.size()); ++i)
        y += kBandCaption + page().bands[i].height;
    return y + kBandCaption;
}

double DesignDocument::sheetHeight() const {
    const int n = int(page().bands.size());
    // The captions take height on the canvas as well, so the stack of bands can be longer than the
    // paper; the sheet then grows to hold it.
    const double used = (n ? bandTop(n - 1) + page().bands[n - 1].height : page().top) + page().bottom;
    return std::max(used, page().height);
}

// The caption counts as part of its band. The lower edge is excluded, so a y on the border of two
// bands belongs to the caption of the lower one. -1 above the first band and below the last.
int DesignDocument::bandAt(double y) const {
    for (int i = 0; i < int(page().bands.size()); ++i)
        if (y >= bandTop(i) - kBandCaption && y < bandTop(i) + page().bands[i].height)
            return i;
    return -1;
}

// b is written only when the result is true.
bool DesignDocument::onBandCaption(QPointF p, int* b) const {
    const int i = bandAt(p.y());
    if (i < 0 || p.y() >= bandTop(i))
        return false;
    *b = i;
    return true;
}

bool DesignDocument::onBandBottom(QPointF p, int* b) const {
    for (int i = 0; i < int(page().bands.size()); ++i) {
        const double bottom = bandTop(i) + page().bands[i].height;
        // Catches the mouse up to 0.8 mm above or below the edge, at any x. Where two edges are
        // that near, the upper band wins.
        if (std::abs(p.y() - bottom) <= 0.8) {
            *b = i;
            return true;
        }
    }
    return false;
}

QRectF DesignDocument::canvasRect(ObjRef r) const {
    const ReportObject* o = object(r);
    if (!o)
        return QRectF();
    // The stored rectangle counts from the left margin and the top of the band's content. The
    // result is not normalized, so a line keeps its direction.
    return o->rect.translated(page().left, bandTop(r.band));
}

// Searches backwards because later objects lie on top: where objects overlap, the uppermost is
// found.
ObjRef DesignDocument::objectAt(QPointF p) const {
    for (int b = int(page().bands.size()) - 1; b >= 0; --b) {
        const auto& objs = page().bands[b].objects;
        for (int i = int(objs.size()) - 1; i >= 0; --i) {
            // A line is tested from its start to its end, not by its rectangle, which would also
            // catch clicks far from a slanted line. Other objects get a margin of 0.3 mm.
            const QRectF r = canvasRect({b, i});
            const bool hit = objs[i].kind == ObjectKind::Line
                                 ? distanceToSegment(p, r.topLeft(), r.bottomRight()) <= kLineHit
                                 : r.normalized().adjusted(-0.3, -0.3, 0.3, 0.3).contains(p);
            if (hit)
                return {b, i};
        }
    }
    return {};
}

// Looks at the selected objects in selection order. ref is set to each candidate before its grips
// are tested and emptied again when none is hit. Lines have two grips, other objects eight.
Handle DesignDocument::handleAt(QPointF p, ObjRef* ref) const {
    auto near = [&](QPointF c) {
        return std::abs(p.x() - c.x()) <= kGrip && std::abs(p.y() - c.y()) <= kGrip;
    };
    for (const ObjRef& r : m_sel) {
        const ReportObject* o = object(r);
        if (!o)
            continue;
        const QRectF c = canvasRect(r);
        *ref = r;
        if (o->kind == ObjectKind::Line) {
            if (near(c.topLeft()))
                return Handle::LineStart;
            if (near(c.bottomRight()))
                return Handle::LineEnd;
            continue;
        }
        const double mx = c.center().x(), my = c.center().y();
        const std::pair<QPointF, Handle> grips[] = {
            {c.topLeft(), Handle::TopLeft},         {{mx, c.top()}, Handle::Top},
            {c.topRight(), Handle::TopRight},       {{c.right(), my}, Handle::Right},
            {c.bottomRight(), Handle::BottomRight}, {{mx, c.bottom()}, Handle::Bottom},
            {c.bottomLeft(), Handle::BottomLeft},   {{c.left(), my}, Handle::Left}};
        // The first match wins, so the table's order matters for small boxes: in the middle of a 1
        // x 1 mm box all grips are within reach and TopLeft is taken.
        for (const auto& g : grips)
            if (near(g.first))
                return g.second;
    }
    *ref = {};
    return Handle::None;
}

QList<ObjRef> DesignDocument::objectsIn(const QRectF& area) const {
    QList<ObjRef> out;
    const QRectF a = area.normalized();
    for (int b = 0; b < int(page().bands.size()); ++b)
        for (int i = 0; i < int(page().bands[b].objects.size()); ++i)
            if (a.intersects(canvasRect({b, i}).normalized().adjusted(-0.01, -0.01, 0.01, 0.01)))
                out << ObjRef{b, i};
    return out;
}

// Must run before the change, since it saves the template as it stands. A new edit also ends what
// could be redone, and takes a fresh revision number.
void DesignDocument::begin(const QString& what) {
    m_undo.push_back({m_t, m_sel, m_revision, what});
    m_redo.clear();
    m_revision = m_nextRevision++;
}

void DesignDocument::dropEmptyStep() {
    // An edit that changed nothing leaves no step behind.
    if (m_undo.empty() || TemplateXml(m_undo.back().t) != TemplateXml(m_t))
        return;
    m_revision = m_undo.back().revision;
    m_undo.pop_back();
}

// Swaps the current state with the last saved one and hands the current one to redo under the same
// label. The revision returns with the state, so undoing back to the saved revision is
// recognizable.
void DesignDocument::undo() {
    if (m_undo.empty())
        return;
    State s = std::move(m_undo.back());
    m_undo.pop_back();
    m_redo.push_back({m_t, m_sel, m_revision, s.what});
    m_t = std::move(s.t);
    m_sel = s.sel;
    m_revision = s.revision;
    // Stops the next merging edit from joining a step made before the undo.
    m_mergeRevision = -1;
}

void DesignDocument::redo() {
    if (m_redo.empty())
        return;
    State s = std::move(m_redo.back());
    m_redo.pop_back();
    // Pushed directly rather than through begin, which would clear the remaining redo steps.
    m_undo.push_back({m_t, m_sel, m_revision, s.what});
    m_t = std::move(s.t);
    m_sel = s.sel;
    m_revision = s.revision;
    m_mergeRevision = -1;
}

// Bands and objects of all pages share one set of names, compared without regard to case. Takes
// the lowest free number: with Memo1 and memo3 present, the stem Memo gives Memo2.
QString DesignDocument::uniqueName(const QString& stem) const {
    QSet<QString> used;
    for (const ReportPage& p : m_t.pages)
        for (const ReportBand& b : p.bands) {
            used.insert(b.name.toLower());
            for (const ReportObject& o : b.objects)
                used.insert(o.name.toLower());
        }
    for (int n = 1;; ++n) {
        const QString name = stem + QString::number(n);
        if (!used.contains(name.toLower()))
            return name;
    }
}

// bandPos is relative to the band. The object is not yet in the template, so its name stays free
// until it is added.
ReportObject DesignDocument::newObject(ObjectKind kind, QPointF bandPos) const {
    ReportObject o;
    o.kind = kind;
    o.font = DefaultDesignFont();
    const QPointF at(snap(bandPos.x()), snap(bandPos.y()));
    switch (kind) {
    case ObjectKind::Memo:
        o.name = uniqueName(QStringLiteral("Memo"));
        o.rect = QRectF(at, QSizeF(40, 6));
        break;
    case ObjectKind::Picture:
        o.name = uniqueName(QStringLiteral("Picture"));
        o.rect = QRectF(at, QSizeF(40, 30));
        break;
    case ObjectKind::Line:
        o.name = uniqueName(QStringLiteral("Line"));
        o.rect = QRectF(at, at + QPointF(40, 0));
        break;
    case ObjectKind::Frame:
        o.name = uniqueName(QStringLiteral("Shape"));
        o.rect = QRectF(at, QSizeF(40, 20));
        break;
    case ObjectKind::CheckBox:
        o.name = uniqueName(QStringLiteral("CheckBox"));
        o.rect = QRectF(at, QSizeF(5, 5));
        break;
    }
    return o;
}

ObjRef DesignDocument::addObject(int b, ReportObject o) {
    if (!band(b))
        return {};
    // The name is needed before begin, whose label shows it.
    if (o.name.isEmpty())
        o.name = newObject(o.kind, {}).name;
    begin(QStringLiteral("添加 %1").arg(o.name));
    pg().bands[b].objects.push_back(std::move(o));
    const ObjRef r{b, int(pg().bands[b].objects.size()) - 1};
    select(r, false);
    return r;
}

ObjRef DesignDocument::addFieldMemo(int b, QPointF bandPos, const QString& dataset, const QString& field) {
    ReportObject o = newObject(ObjectKind::Memo, bandPos);
    // Dataset db and field Name give [db."Name"]. Both values go through one arg call, so a %1
    // inside a name is not replaced again.
    o.text = QStringLiteral("[%1.\"%2\"]").arg(dataset, field);
    return addObject(b, std::move(o));
}

// Works in two passes: the target of each object is found on the unchanged template, then the
// bands' object lists are rebuilt. Changing the lists while looking up targets would make the
// remaining references point at other objects.
void DesignDocument::placeSelection(QPointF delta, bool snapped) {
    if (m_sel.isEmpty())
        return;
    struct Move {
        ObjRef from;
        int to;
        QRectF rect;
    };
    QList<Move> moves;
    for (const ObjRef& r : m_sel) {
        const ReportObject* o = object(r);
        if (!o)
            continue;
        const QRectF c = canvasRect(r);
        const QPointF corner = c.topLeft() + delta;
        // The top left corner decides the band. Dropped above or below all bands, the object stays
        // with its own band.
        int to = bandAt(corner.y());
        if (to < 0)
            to = r.band;
        QPointF local = toBand(to, corner);
        if (snapped)
            local = QPointF(snap(local.x()), snap(local.y()));
        // Moves the rectangle by the difference of the corners, so its size and a line's direction
        // stay. An object at x 5 moved by 3.2 on a grid of 1 comes to 8.2 and is snapped to 8.
        moves << Move{r, to, o->rect.translated(local - o->rect.topLeft())};
    }
    begin(QStringLiteral("移动"));
    // Objects that stay in their band keep their place in its order; the others go on top of their new band.
    std::vector<std::vector<ReportObject>> rebuilt(pg().bands.size());
    std::vector<std::vector<int>> newIndex(pg().bands.size());
    QList<ReportObject> arrivals;
    QList<int> arrivalBand;
    for (int b = 0; b < int(pg().bands.size()); ++b) {
        auto& objs = pg().bands[b].objects;
        newIndex[b].assign(objs.size(), -1);
        for (int i = 0; i < int(objs.size()); ++i) {
            auto m = std::find_if(moves.begin(), moves.end(), [&](const Move& mv) {
                return mv.from == ObjRef{b, i};
            });
            ReportObject o = objs[i];
            if (m != moves.end())
                o.rect = m->rect;
            // A departing object is left out here and its newIndex stays -1. Those after it close
            // up: when the second of three leaves, the third gets index 1.
            if (m != moves.end() && m->to != b)
                continue;
            newIndex[b][i] = int(rebuilt[b].size());
            rebuilt[b].push_back(std::move(o));
        }
    }
    QList<ObjRef> sel;
    // Follows the old selection order, so the first selected object remains the reference for
    // align. object(m.from) still finds the old object because the rebuilt lists are put in place
    // after this loop.
    for (const Move& m : moves) {
        if (m.to == m.from.band) {
            sel << ObjRef{m.to, newIndex[m.from.band][m.from.index]};
            continue;
        }
        ReportObject o = object(m.from) ? *object(m.from) : ReportObject();
        o.rect = m.rect;
        rebuilt[m.to].push_back(std::move(o));
        sel << ObjRef{m.to, int(rebuilt[m.to].size()) - 1};
    }
    for (int b = 0; b < int(pg().bands.size()); ++b)
        pg().bands[b].objects = std::move(rebuilt[b]);
    m_sel = sel;
    dropEmptyStep();
}

// With snapping on, the resulting position is rounded, not the distance, so even a zero delta
// brings an object onto the grid.
void DesignDocument::moveSelection(QPointF delta) {
    placeSelection(delta, true);
}

void DesignDocument::nudgeSelection(QPointF delta) {
    placeSelection(delta, false);
}

// Gives each selected object the same delta at its lower right corner, or at the end point of a
// line.
void DesignDocument::resizeSelection(QPointF delta) {
    editSelection(QStringLiteral("改变大小"), [&](ReportObject& o) {
        if (o.kind == ObjectKind::Line)
            o.rect = ResizedRect(o.rect, Handle::LineEnd, delta, [this](double v) { return snap(v); });
        else
            o.rect = ResizedRect(o.rect, Handle::BottomRight, delta, [this](double v) { return snap(v); });
    });
}

// rect is relative to the band and stored as given, without snapping or a minimum size.
void DesignDocument::setObjectRect(ObjRef r, const QRectF& rect) {
    if (!object(r))
        return;
    begin(QStringLiteral("改变大小"));
    obj(r).rect = rect;
    dropEmptyStep();
}

void DesignDocument::editSelection(const QString& what, const std::function<void(ReportObject&)>& f, bool merge) {
    if (m_sel.isEmpty())
        return;
    // Joins the last undo step when label and selection are the same and nothing else was edited
    // since, so a run of small changes is undone at once. A joined edit keeps its revision number;
    // that is why it may not join at the saved revision, where the change would go unnoticed.
    const bool join = merge && !m_undo.empty() && m_undo.back().what == what && m_mergeRevision == m_revision &&
                      m_revision != m_savedRevision && m_undo.back().sel == m_sel;
    if (!join)
        begin(what);
    for (const ObjRef& r : m_sel)
        if (object(r))
            f(obj(r));
    if (!join)
        dropEmptyStep();
    m_mergeRevision = merge ? m_revision : -1;
}

// Returns the reason for a refusal, or an empty string when the edit was made or the band does not
// exist. The height is raised to at least 1 mm before the layout is checked.
QString DesignDocument::editBand(int b, const QString& what, const std::function<void(ReportBand&)>& f) {
    if (!band(b))
        return QString();
    return editPage(what, [&](ReportPage& p) {
        f(p.bands[b]);
        p.bands[b].height = std::max(p.bands[b].height, 1.0);
    });
}

QString DesignDocument::editPage(const QString& what, const std::function<void(ReportPage&)>& f) {
    // f works on a copy, so a refused edit leaves both the template and the undo list as they
    // were.
    ReportPage trial = pg();
    f(trial);
    const QString problem = BandLayoutProblem(trial);
    // A page that had no room already (an older file) may still be edited towards room.
    if (!problem.isEmpty() && BandLayoutProblem(pg()).isEmpty())
        return problem;
    begin(what);
    pg() = std::move(trial);
    dropEmptyStep();
    return QString();
}

// Keeps the orientation: a landscape page changed to 210 x 297 becomes 297 x 210. An unknown paper
// changes nothing, and editPage refuses one on which the bands no longer have room.
void DesignDocument::setPaper(const QString& paper) {
    double w = 0, h = 0;
    if (!PaperSize(paper, &w, &h))
        return;
    editPage(QStringLiteral("纸张"), [&](ReportPage& p) {
        const bool landscape = p.width > p.height;
        p.paper = paper;
        p.width = landscape ? h : w;
        p.height = landscape ? w : h;
    });
}

void DesignDocument::setLandscape(bool landscape) {
    editPage(QStringLiteral("方向"), [&](ReportPage& p) {
        // Swaps only when the orientation differs, so a repeated call leaves the page and the undo
        // list's steps alone.
        if ((p.width > p.height) != landscape)
            std::swap(p.width, p.height);
    });
}

int DesignDocument::addBand(BandType type) {
    ReportBand b;
    b.type = type;
    b.name = uniqueName(BandTypeName(type));
    b.height = type == BandType::PageFooter || type == BandType::PageHeader ? 10 : 20;
    if (type == BandType::MasterData)
        b.dataset = QStringLiteral("db");
    // Bands stand in the order they print.
    auto& bands = pg().bands;
    int at = 0;
    // Relies on the values of BandType rising in print order. A band goes behind those of its own
    // type: among types 1, 3, 3, 5 a new 3 gets index 3.
    while (at < int(bands.size()) && int(bands[at].type) <= int(type))
        ++at;
    begin(QStringLiteral("添加区域"));
    bands.insert(bands.begin() + at, std::move(b));
    // The selection holds band indexes, which the insertion has shifted. The state saved by begin
    // still has the old selection for undo.
    m_sel.clear();
    m_band = at;
    return at;
}

void DesignDocument::deleteBand(int b) {
    if (!band(b))
        return;
    begin(QStringLiteral("删除区域"));
    pg().bands.erase(pg().bands.begin() + b);
    m_sel.clear();
    // Lets currentBand choose again, as the old index may now mean another band.
    m_band = -1;
}

void DesignDocument::align(AlignOp op) {
    if (m_sel.size() < 2)
        return;
    // The first selected object is the one the others line up with, in design coordinates, so
    // objects of different bands line up too.
    const QRectF ref = canvasRect(m_sel.first()).normalized();
    begin(QStringLiteral("对齐"));
    for (int k = 1; k < m_sel.size(); ++k) {
        const ObjRef r = m_sel[k];
        if (!object(r))
            continue;
        ReportObject& o = obj(r);
        // Both rectangles are canvas ones, but their difference can be applied to the stored
        // rectangle, which is only shifted against them. Left edges at 20 and 26.5 give a shift of
        // -6.5. The result is not snapped and the object keeps its band.
        const QRectF c = canvasRect(r).normalized();
        QPointF d;
        switch (op) {
        case AlignOp::Left:
            d.setX(ref.left() - c.left());
            break;
        case AlignOp::Right:
            d.setX(ref.right() - c.right());
            break;
        case AlignOp::Top:
            d.setY(ref.top() - c.top());
            break;
        case AlignOp::Bottom:
            d.setY(ref.bottom() - c.bottom());
            break;
        case AlignOp::HCenter:
            d.setX(ref.center().x() - c.center().x());
            break;
        case AlignOp::VCenter:
            d.setY(ref.center().y() - c.center().y());
            break;
        case AlignOp::SameWidth:
            // The left edge stays and d remains zero. Lines are skipped because their width is the
            // signed distance to the end point.
            if (o.kind != ObjectKind::Line)
                o.rect.setWidth(ref.width());
            break;
        case AlignOp::SameHeight:
            if (o.kind != ObjectKind::Line)
                o.rect.setHeight(ref.height());
            break;
        }
        o.rect.translate(d);
    }
    dropEmptyStep();
}

void DesignDocument::deleteSelection() {
    if (m_sel.isEmpty())
        return;
    begin(QStringLiteral("删除"));
    QList<ObjRef> sel = m_sel;
    // Erases from the highest index down, so the indexes still to come stay right: with 1 and 3
    // selected, erasing 1 first would leave index 3 on the object that was at 4.
    std::sort(sel.begin(), sel.end(),
              [](ObjRef a, ObjRef b) { return a.band != b.band ? a.band > b.band : a.index > b.index; });
    for (const ObjRef& r : sel)
        if (object(r))
            pg().bands[r.band].objects.erase(pg().bands[r.band].objects.begin() + r.index);
    m_sel.clear();
}

// Writes a complete template with a single band, which paste reads back with ParseTemplate.
// Positions stay relative to the band, whichever band each object came from.
QByteArray DesignDocument::copySelection() const {
    if (m_sel.isEmpty())
        return {};
    Template t;
    ReportPage p;
    ReportBand b;
    b.name = QStringLiteral("Clipboard");
    for (const ObjRef& r : m_sel)
        if (const ReportObject* o = object(r))
            b.objects.push_back(*o);
    p.bands.push_back(b);
    t.pages.push_back(p);
    return TemplateXml(t);
}

// Puts the objects of all bands of the first page into the current band. Both refusals come before
// begin, so they leave no undo step.
bool DesignDocument::paste(const QByteArray& data, QString* error) {
    Template t;
    if (!ParseTemplate(data, QStringLiteral("剪贴板"), t, error))
        return false;
    std::vector<ReportObject> objs;
    for (const ReportBand& b : t.pages.front().bands)
        objs.insert(objs.end(), b.objects.begin(), b.objects.end());
    const int target = currentBand();
    if (objs.empty() || target < 0) {
        if (error)
            *error = QStringLiteral("剪贴板中没有报告对象");
        return false;
    }
    begin(QStringLiteral("粘贴"));
    QList<ObjRef> sel;
    for (ReportObject& o : objs) {
        // Memo12 becomes Memo and gets the next free number; a name of digits alone falls back to
        // Memo. Each object is added before the next is named, so the names within one paste
        // differ as well.
        const QString stem = QString(o.name).remove(QRegularExpression(QStringLiteral("\\d+$")));
        o.name = uniqueName(stem.isEmpty() ? QStringLiteral("Memo") : stem);
        // Shifted by one grid step, so a copy pasted into its own band does not cover the original
        // exactly.
        o.rect.translate(m_grid, m_grid);
        pg().bands[target].objects.push_back(std::move(o));
        sel << ObjRef{target, int(pg().bands[target].objects.size()) - 1};
    }
    m_sel = sel;
    m_band = target;
    return true;
}

} // namespace rpt
