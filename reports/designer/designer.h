// The report designer: a modal window on one template (or, as the page editor, on one prepared
// page) with the sheet where bands and objects are placed with the mouse and the keys, the
// properties of the selection, and the fields of the report's data sets to drag onto a band.
#pragma once

#include "reports/designer/designdoc.h"
#include "reports/designer/sampledata.h"
#include "reports/engine/prepared.h"
#include "core/wholefile.h"

#include <QDialog>
#include <QPointer>
#include <functional>
#include <optional>

class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QTreeWidget;
class DesignCanvas;

struct DesignerFields {
    QString dataset;
    QStringList fields;
};

struct DesignerOptions {
    QString file;             // the template's own name: 保存 writes it
    // What the file held when the template was read from it; 保存 writes only while the file still
    // holds that. Not given: the file as it is when the designer opens.
    std::optional<FileStamp> loaded;
    QString openDir, saveDir; // where 打开 and 另存为 start
    QList<DesignerFields> sources;
    // Lays the template out on the current record for 预览; empty: no preview.
    std::function<bool(const rpt::Template&, rpt::PreparedReport*, QString*)> prepare;
    // The page editor: one page, 确定 hands it back instead of saving a template.
    bool pageEdit = false;
    // The page editor's 修改报告格式: leaves it so the caller opens the template.
    bool offerTemplateDesign = false;
};

class ReportDesigner : public QDialog {
    Q_OBJECT
public:
    ReportDesigner(rpt::Template t, DesignerOptions options, QWidget* parent = nullptr);
    ~ReportDesigner() override;

    rpt::DesignDocument& document() { return m_doc; }
    const DesignerOptions& options() const { return m_opt; }
    DesignCanvas* canvas() const { return m_canvas; }

    // Writes the template under its own name; a failure says so and keeps the changes. So does a
    // file that someone else saved since it was opened here: it is not overwritten.
    bool save();
    bool saveAs();
    bool openFile();
    void previewReport();
    // Whether the template file was written at least once.
    bool savedOnce() const { return m_savedOnce; }
    // The page editor left through 修改报告格式.
    bool templateDesignWanted() const { return m_wantTemplate; }
    // What the last 预览 showed.
    const rpt::PreparedReport& lastPreview() const { return m_lastPreview; }
    // Page editor: the edited page.
    rpt::PreparedPage editedPage() const;

    // Adds a memo with the field at the top left of the current band (double click in the list).
    void addFieldToCurrentBand(const QString& dataset, const QString& field);
    // The next click on a band places an object of kind there.
    void startInsert(rpt::ObjectKind kind);
    bool insertPending(rpt::ObjectKind* kind) const;
    void cancelInsert();

    // Shows the document again after an edit (sheet, properties, actions).
    void refresh();

    // The memos whose text at the sample examination would not fit (as of the last refresh); the
    // sheet marks them and the line under it names them. The page editor has none: its texts are
    // already printed.
    const QList<rpt::SampleOverflow>& sampleOverflows() const { return m_overflows; }
    const rpt::SampleOverflow* sampleOverflowOf(rpt::ObjRef r) const;

protected:
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    void buildActions();
    void buildProperties(QWidget* panel);
    void loadProperties();
    bool askToLeave();
    void copy();
    void paste();

    rpt::DesignDocument m_doc;
    DesignerOptions m_opt;
    DesignCanvas* m_canvas = nullptr;
    QScrollArea* m_scroll = nullptr;
    QTreeWidget* m_fields = nullptr;
    bool m_savedOnce = false;
    bool m_wantTemplate = false;
    bool m_updating = false;
    bool m_leaving = false;
    bool m_hasInsert = false;
    rpt::ObjectKind m_insert = rpt::ObjectKind::Memo;
    rpt::PreparedReport m_lastPreview;
    rpt::SampleFitter m_fitter;
    QList<rpt::SampleOverflow> m_overflows;
    QLabel* m_fitNote = nullptr;

    QAction *m_undo = nullptr, *m_redo = nullptr, *m_copy = nullptr, *m_cut = nullptr, *m_paste = nullptr,
            *m_delete = nullptr, *m_save = nullptr;
    QGroupBox *m_objBox = nullptr, *m_bandBox = nullptr, *m_pageBox = nullptr;
    QLineEdit *m_name = nullptr, *m_visible = nullptr, *m_bandName = nullptr, *m_bandVisible = nullptr;
    QDoubleSpinBox *m_x = nullptr, *m_y = nullptr, *m_w = nullptr, *m_h = nullptr, *m_size = nullptr,
                   *m_lineWidth = nullptr, *m_bandHeight = nullptr, *m_left = nullptr, *m_top = nullptr,
                   *m_right = nullptr, *m_bottom = nullptr;
    QComboBox *m_font = nullptr, *m_hAlign = nullptr, *m_vAlign = nullptr, *m_bandData = nullptr,
              *m_paper = nullptr, *m_orient = nullptr;
    QCheckBox *m_bold = nullptr, *m_italic = nullptr, *m_frame = nullptr, *m_stretch = nullptr,
              *m_wrap = nullptr, *m_aspect = nullptr;
    QPushButton *m_color = nullptr, *m_picture = nullptr, *m_clearPicture = nullptr;
    QPlainTextEdit* m_text = nullptr;
};

// The sheet of the designer.
class DesignCanvas : public QWidget {
    Q_OBJECT
public:
    explicit DesignCanvas(ReportDesigner* designer);
    double pxPerMm() const;
    void setZoom(double z);
    QPointF toMm(QPointF px) const { return px / pxPerMm(); }
    QPointF toPx(QPointF mm) const { return mm * pxPerMm(); }
    void relayout();

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool event(QEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    enum class Drag { None, Move, Resize, BandHeight, Rubber };
    rpt::DesignDocument& doc() const;
    ReportDesigner* m_d;
    double m_zoom = 1.0;
    Drag m_drag = Drag::None;
    rpt::Handle m_handle = rpt::Handle::None;
    rpt::ObjRef m_ref;
    int m_dragBand = -1;
    QPointF m_start, m_now; // mm
};

// The mime type of a field dragged from the field list: "dataset\nfield".
inline constexpr char kFieldMime[] = "application/x-scopedesk-report-field";
inline constexpr char kObjectsMime[] = "application/x-scopedesk-report-objects";

// The designer and its preview run modal through here; tests install their own runner, which gets
// the window ready to be operated and returns the result exec() would have.
using DesignerRunner = std::function<int(QDialog&)>;
void SetDesignerRunner(DesignerRunner runner);
int RunDesigner(QDialog& window);
