/*
 * Shows a report template on a zoomable sheet and turns mouse, keyboard, toolbar and property
 * panel input into operations of a DesignDocument, which holds the template, selection and undo
 * stack. ReportDesigner is the dialog around it: it owns the document, builds the controls and
 * handles files, preview and leaving. DesignCanvas paints the document and keeps just the state of
 * the current drag, which it commits when the button is released. Whoever changes the document
 * calls ReportDesigner::refresh() afterwards; that reloads the panel, the enabled actions and the
 * sample check, and repaints. The same window serves as an editor for a single page when
 * options.pageEdit is set, with fewer controls and other rules for saving.
 */
#include "reports/designer/designer.h"
#include "core/editablecombo.h"

#include "platform/seams.h"
#include "reports/designer/pageedit.h"
#include "reports/engine/expr.h"
#include "reports/engine/fonts.h"
#include "reports/preview.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDrag>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace rpt;

namespace {

// One runner for the whole program. While it is empty, RunDesigner executes the dialog itself.
DesignerRunner g_runner;

// Gives the Chinese caption of a band type for the sheet, the panel title and the band menu. A
// value outside the listed types yields an empty string.
QString bandCaption(BandType t) {
    switch (t) {
    case BandType::ReportTitle:
        return QStringLiteral("报告标题");
    case BandType::PageHeader:
        return QStringLiteral("页眉");
    case BandType::MasterData:
        return QStringLiteral("主数据");
    case BandType::DetailData:
        return QStringLiteral("明细数据");
    case BandType::ReportSummary:
        return QStringLiteral("报告汇总");
    case BandType::PageFooter:
        return QStringLiteral("页脚");
    }
    return QString();
}

// The field list hands a dragged field over as "dataset\nfield".
class FieldTree : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;

protected:
    // DesignCanvas tests for exactly this format when a drag enters, moves and drops, so both
    // sides must keep using kFieldMime.
    QStringList mimeTypes() const override { return {QLatin1String(kFieldMime)}; }
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override {
        // Only the child rows are fields. A dataset row has no parent and yields null, and Qt then
        // starts no drag.
        if (items.isEmpty() || !items.first()->parent())
            return nullptr;
        auto* m = new QMimeData;
        // Field 姓名 below dataset db travels as "db\n姓名". DesignCanvas::dropEvent splits at the
        // line break and wants exactly two parts, so neither name may hold one.
        m->setData(QLatin1String(kFieldMime),
                   (items.first()->parent()->text(0) + QLatin1Char('\n') + items.first()->text(0)).toUtf8());
        return m;
    }
};

// Makes a millimetre box that reaches from -max to max with one decimal; callers that need other
// limits set them afterwards. With keyboard tracking off, valueChanged comes when typing is
// finished and not at each digit, so typing 125 makes one undo step instead of three.
QDoubleSpinBox* mmBox(const char* name, double max = 1000) {
    auto* b = new QDoubleSpinBox;
    b->setObjectName(QLatin1String(name));
    b->setRange(-max, max);
    b->setDecimals(1);
    b->setSingleStep(0.5);
    b->setSuffix(QStringLiteral(" mm"));
    b->setKeyboardTracking(false);
    return b;
}

} // namespace

// Replaces the way dialogs are run from here on; an empty runner brings back the plain exec().
void SetDesignerRunner(DesignerRunner runner) {
    g_runner = std::move(runner);
}

// Runs the window through the installed runner, or modally when there is none, and passes on the
// result. previewReport() opens its window through here too, so a runner receives that dialog as
// well.
int RunDesigner(QDialog& window) {
    if (g_runner)
        return g_runner(window);
    return window.exec();
}

// ---------------------------------------------------------------------------------------------

ReportDesigner::ReportDesigner(Template t, DesignerOptions options, QWidget* parent)
    : QDialog(parent), m_doc(std::move(t)), m_opt(std::move(options)) {
    // The stamp is what save() hands over as the expected state of the file. It is taken here only
    // if the caller brought none; the page editor needs none, because its save() goes to saveAs().
    if (!m_opt.pageEdit && !m_opt.loaded && !m_opt.file.isEmpty())
        m_opt.loaded = StampOfFile(m_opt.file);
    InstallFontSubstitutions();
    setObjectName(m_opt.pageEdit ? QStringLiteral("PageEditor") : QStringLiteral("frxDesigner1"));
    setWindowTitle(m_opt.pageEdit ? QStringLiteral("修改报告页面")
                                  : QStringLiteral("报告设计 - ") + QFileInfo(m_opt.file).fileName());
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    resize(1280, 860);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    // Needs the layout to exist already, as it adds the toolbar through layout(); being added
    // first, the toolbar stands on top. It also creates the actions that refresh() enables and
    // disables.
    buildActions();

    auto* split = new QSplitter(this);
    m_fields = new FieldTree(split);
    m_fields->setObjectName(QStringLiteral("FieldList"));
    m_fields->setHeaderLabel(QStringLiteral("数据字段"));
    m_fields->setAccessibleName(QStringLiteral("数据字段"));
    m_fields->setDragEnabled(true);
    m_fields->setDragDropMode(QAbstractItemView::DragOnly);
    // The tree has two levels, datasets with their fields below. Dragging and double-clicking both
    // read the dataset name from the parent row, so this shape has to stay.
    for (const DesignerFields& s : m_opt.sources) {
        auto* top = new QTreeWidgetItem(m_fields, {s.dataset});
        for (const QString& f : s.fields)
            new QTreeWidgetItem(top, {f});
        top->setExpanded(true);
    }
    // A double-click on a field puts a memo into the current band; on a dataset row, which has no
    // parent, nothing is added.
    connect(m_fields, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* it) {
        if (it->parent())
            addFieldToCurrentBand(it->parent()->text(0), it->text(0));
    });
    if (m_opt.pageEdit)
        m_fields->hide();

    m_scroll = new QScrollArea(split);
    m_scroll->setBackgroundRole(QPalette::Dark);
    // setWidget() gives the canvas a new parent inside the scroll area, so the canvas reaches the
    // designer through its own m_d and not through its parent.
    m_canvas = new DesignCanvas(this);
    m_scroll->setWidget(m_canvas);
    auto* panel = new QWidget(split);
    panel->setObjectName(QStringLiteral("PropertyPanel"));
    buildProperties(panel);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setStretchFactor(2, 0);
    split->setSizes({220, 760, 300});
    lay->addWidget(split, 1);
    m_fitNote = new QLabel(this);
    m_fitNote->setObjectName(QStringLiteral("SampleFitNote"));
    m_fitNote->setContentsMargins(6, 2, 6, 2);
    m_fitNote->setWordWrap(true);
    m_fitNote->setVisible(!m_opt.pageEdit);
    lay->addWidget(m_fitNote);
    // The first refresh() has to come after the actions, the property controls and the canvas are
    // built, since it writes to all of them. The focus then goes to the canvas so that the arrow
    // keys work at once.
    refresh();
    m_canvas->setFocus();
}

ReportDesigner::~ReportDesigner() = default;

// Builds the toolbar and its menus. The page editor gets OK and Cancel where the template designer
// has Save, and no band menu. The actions kept in members are the ones refresh() switches on and
// off; m_save is assigned for the template designer only, so refresh() tests it before use.
void ReportDesigner::buildActions() {
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("DesignerToolbar"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout()->addWidget(bar);
    // Adds one toolbar action with an object name, an optional shortcut and its slot. Shortcuts
    // hold for the whole window, but a focused Qt text field claims editing keys such as copy and
    // delete for itself first.
    auto act = [&](const char* name, const QString& text, QKeySequence key, auto slot) {
        QAction* a = bar->addAction(text);
        a->setObjectName(QLatin1String(name));
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WindowShortcut);
        }
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    if (m_opt.pageEdit) {
        act("PageEditOk", QStringLiteral("确定"), QKeySequence(), [this] {
            // With m_leaving set, askToLeave() agrees without a question, so accepting the page
            // does not ask whether to discard the changes that are just being taken over.
            m_leaving = true;
            accept();
        });
        act("PageEditCancel", QStringLiteral("取消"), QKeySequence(), [this] { reject(); });
        if (m_opt.offerTemplateDesign)
            act("DesignTemplate", QStringLiteral("修改报告格式"), QKeySequence(), [this] {
                // The question is put here with its own wording. Setting m_leaving and calling
                // QDialog::reject() directly then avoids a second one from the overridden
                // reject(). m_wantTemplate tells this way out from a plain cancel, because the
                // dialog result is the same for both.
                if (m_doc.modified() && !sd::AskYesNo(QStringLiteral("放弃对本页的修改,打开报告格式?"),
                                                      QStringLiteral("修改报告格式"), this))
                    return;
                m_wantTemplate = true;
                m_leaving = true;
                QDialog::reject();
            });
    } else {
        m_save = act("DesignSave", QStringLiteral("保存"), QKeySequence::Save, [this] { save(); });
    }
    act("DesignSaveAs", QStringLiteral("另存为"), QKeySequence(), [this] { saveAs(); });
    act("DesignOpen", QStringLiteral("打开"), QKeySequence::Open, [this] { openFile(); });
    if (m_opt.prepare)
        act("DesignPreview", QStringLiteral("预览"), QKeySequence(Qt::CTRL | Qt::Key_P),
            [this] { previewReport(); });
    bar->addSeparator();
    m_undo = act("DesignUndo", QStringLiteral("撤销"), QKeySequence::Undo, [this] {
        m_doc.undo();
        refresh();
    });
    m_redo = act("DesignRedo", QStringLiteral("重做"), QKeySequence::Redo, [this] {
        m_doc.redo();
        refresh();
    });
    // Copying comes first: it reads the selection, and after deleteSelection() those objects are
    // gone.
    m_cut = act("DesignCut", QStringLiteral("剪切"), QKeySequence::Cut, [this] {
        copy();
        m_doc.deleteSelection();
        refresh();
    });
    m_copy = act("DesignCopy", QStringLiteral("复制"), QKeySequence::Copy, [this] { copy(); });
    m_paste = act("DesignPaste", QStringLiteral("粘贴"), QKeySequence::Paste, [this] { paste(); });
    m_delete = act("DesignDelete", QStringLiteral("删除"), QKeySequence::Delete, [this] {
        m_doc.deleteSelection();
        refresh();
    });
    bar->addSeparator();
    const std::pair<const char*, std::pair<QString, ObjectKind>> kinds[] = {
        {"AddMemo", {QStringLiteral("文本"), ObjectKind::Memo}},
        {"AddPicture", {QStringLiteral("图片"), ObjectKind::Picture}},
        {"AddLine", {QStringLiteral("线条"), ObjectKind::Line}},
        {"AddFrame", {QStringLiteral("矩形框"), ObjectKind::Frame}},
        {"AddCheckBox", {QStringLiteral("复选框"), ObjectKind::CheckBox}}};
    for (const auto& k : kinds) {
        // The kind is copied out of the table because the slot runs long after this local array is
        // gone; the same holds for op in the align menu below.
        const ObjectKind kind = k.second.second;
        act(k.first, k.second.first, QKeySequence(), [this, kind] { startInsert(kind); });
    }

    // Makes a toolbar button that only opens a menu. InstantPopup opens it on a simple press; in
    // the default mode of a tool button the menu would come only after holding the button down.
    auto menuButton = [&](const char* name, const QString& text) {
        auto* m = new QMenu(text, this);
        m->setObjectName(QLatin1String(name));
        QAction* a = bar->addAction(text);
        a->setObjectName(QLatin1String(name) + QStringLiteral("Action"));
        a->setMenu(m);
        if (auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(a)))
            b->setPopupMode(QToolButton::InstantPopup);
        return m;
    };
    QMenu* align = menuButton("AlignMenu", QStringLiteral("对齐"));
    const std::pair<QString, AlignOp> aligns[] = {
        {QStringLiteral("左对齐"), AlignOp::Left},        {QStringLiteral("右对齐"), AlignOp::Right},
        {QStringLiteral("顶端对齐"), AlignOp::Top},       {QStringLiteral("底端对齐"), AlignOp::Bottom},
        {QStringLiteral("水平居中"), AlignOp::HCenter},   {QStringLiteral("垂直居中"), AlignOp::VCenter},
        {QStringLiteral("相同宽度"), AlignOp::SameWidth}, {QStringLiteral("相同高度"), AlignOp::SameHeight}};
    for (const auto& a : aligns) {
        const AlignOp op = a.second;
        connect(align->addAction(a.first), &QAction::triggered, this, [this, op] {
            m_doc.align(op);
            refresh();
        });
    }
    // The page editor works on one band that stands for the whole page, so adding or deleting
    // bands is left out there.
    if (!m_opt.pageEdit) {
        QMenu* bands = menuButton("BandMenu", QStringLiteral("区域"));
        for (BandType t : {BandType::ReportTitle, BandType::PageHeader, BandType::MasterData,
                           BandType::DetailData, BandType::ReportSummary, BandType::PageFooter})
            connect(bands->addAction(QStringLiteral("添加") + bandCaption(t)), &QAction::triggered, this,
                    [this, t] {
                        m_doc.addBand(t);
                        refresh();
                    });
        bands->addSeparator();
        connect(bands->addAction(QStringLiteral("删除当前区域")), &QAction::triggered, this, [this] {
            const int b = m_doc.currentBand();
            // currentBand() can be negative, so this is tested before band(b) is dereferenced for
            // the question.
            if (b >= 0 && sd::AskYesNo(QStringLiteral("删除区域 %1 及其中的对象?").arg(m_doc.band(b)->name),
                                       QStringLiteral("区域"), this)) {
                m_doc.deleteBand(b);
                refresh();
            }
        });
    }
    bar->addSeparator();
    auto* snap = new QCheckBox(QStringLiteral("对齐网格"), this);
    snap->setObjectName(QStringLiteral("SnapToGrid"));
    snap->setChecked(m_doc.snapToGrid());
    connect(snap, &QCheckBox::toggled, this, [this](bool on) { m_doc.setSnapToGrid(on); });
    bar->addWidget(snap);
    auto* grid = new QDoubleSpinBox(this);
    grid->setObjectName(QStringLiteral("GridSize"));
    grid->setRange(0.5, 20);
    grid->setSingleStep(0.5);
    grid->setSuffix(QStringLiteral(" mm"));
    // The grid and zoom boxes get their starting values before their signals are connected,
    // because the slots use m_canvas and the constructor creates the canvas only after
    // buildActions() has returned.
    grid->setValue(m_doc.grid());
    // The grid is a setting of the view and no edit: it makes no undo step and does not mark the
    // template as modified, so a repaint is enough and refresh() is not needed.
    connect(grid, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        m_doc.setGrid(v);
        m_canvas->update();
    });
    bar->addWidget(grid);
    auto* zoom = new QComboBox(this);
    zoom->setObjectName(QStringLiteral("DesignZoom"));
    zoom->addItems({QStringLiteral("50%"), QStringLiteral("75%"), QStringLiteral("100%"),
                    QStringLiteral("150%"), QStringLiteral("200%")});
    zoom->setCurrentIndex(2);
    // The text of the entry is the value: "150%" loses its percent sign and becomes a zoom of 1.5.
    // New entries must keep this form.
    connect(zoom, &QComboBox::currentTextChanged, this, [this](const QString& t) {
        m_canvas->setZoom(QString(t).remove(QLatin1Char('%')).toDouble() / 100);
    });
    bar->addWidget(zoom);
    bar->addSeparator();
    act("DesignClose", QStringLiteral("关闭"), QKeySequence(), [this] { close(); });
}

// Builds the object, band and page groups first and connects their signals afterwards, so filling
// the lists triggers no edits. From then on a change runs from the control into the document, and
// refresh() brings the stored values back through loadProperties(), including corrected or refused
// ones.
void ReportDesigner::buildProperties(QWidget* panel) {
    auto* lay = new QVBoxLayout(panel);
    lay->setContentsMargins(4, 4, 4, 4);

    m_objBox = new QGroupBox(QStringLiteral("对象属性"), panel);
    m_objBox->setObjectName(QStringLiteral("ObjectProps"));
    auto* f = new QFormLayout(m_objBox);
    m_name = new QLineEdit;
    m_name->setObjectName(QStringLiteral("PropName"));
    f->addRow(QStringLiteral("名称"), m_name);
    // All four boxes allow negative values. A position may lie left of or above the band's corner,
    // and a line has a negative width or height when its second point lies left of or above the
    // first.
    m_x = mmBox("PropX");
    m_y = mmBox("PropY");
    m_w = mmBox("PropW");
    m_h = mmBox("PropH");
    f->addRow(QStringLiteral("左"), m_x);
    f->addRow(QStringLiteral("上"), m_y);
    f->addRow(QStringLiteral("宽"), m_w);
    f->addRow(QStringLiteral("高"), m_h);
    m_text = new QPlainTextEdit;
    m_text->setObjectName(QStringLiteral("PropText"));
    m_text->setMaximumHeight(80);
    m_text->setPlaceholderText(QStringLiteral("文字或表达式,如 [db.\"姓名\"]"));
    f->addRow(QStringLiteral("内容"), m_text);
    m_font = new QComboBox;
    m_font->setObjectName(QStringLiteral("PropFont"));
    MakeComboEditable(m_font);
    // The names templates use; they print in the installed Chinese font.
    m_font->addItems(WindowsFontNames());
    f->addRow(QStringLiteral("字体"), m_font);
    m_size = new QDoubleSpinBox;
    m_size->setObjectName(QStringLiteral("PropFontSize"));
    // These limits bind the box and not the template: a font of 120 points shows as 96 when it is
    // loaded, but stays 120 in the object until the size is edited here.
    m_size->setRange(4, 96);
    m_size->setDecimals(1);
    m_size->setSuffix(QStringLiteral(" 磅"));
    m_size->setKeyboardTracking(false);
    f->addRow(QStringLiteral("字号"), m_size);
    auto* style = new QHBoxLayout;
    m_bold = new QCheckBox(QStringLiteral("粗体"));
    m_bold->setObjectName(QStringLiteral("PropBold"));
    m_italic = new QCheckBox(QStringLiteral("斜体"));
    m_italic->setObjectName(QStringLiteral("PropItalic"));
    m_color = new QPushButton(QStringLiteral("颜色"));
    m_color->setObjectName(QStringLiteral("PropColor"));
    style->addWidget(m_bold);
    style->addWidget(m_italic);
    style->addWidget(m_color);
    f->addRow(QStringLiteral("字形"), style);
    m_hAlign = new QComboBox;
    m_hAlign->setObjectName(QStringLiteral("PropHAlign"));
    m_hAlign->addItems({QStringLiteral("左"), QStringLiteral("居中"), QStringLiteral("右")});
    m_vAlign = new QComboBox;
    m_vAlign->setObjectName(QStringLiteral("PropVAlign"));
    m_vAlign->addItems({QStringLiteral("上"), QStringLiteral("居中"), QStringLiteral("下")});
    auto* al = new QHBoxLayout;
    al->addWidget(m_hAlign);
    al->addWidget(m_vAlign);
    f->addRow(QStringLiteral("对齐"), al);
    m_frame = new QCheckBox(QStringLiteral("边框"));
    m_frame->setObjectName(QStringLiteral("PropFrame"));
    m_lineWidth = mmBox("PropLineWidth", 10);
    // Narrows the symmetric range of mmBox, because a pen width cannot be negative. Two decimals
    // are needed for thin lines: with one, a width of 0.12 mm would show as 0.1.
    m_lineWidth->setRange(0, 10);
    m_lineWidth->setSingleStep(0.1);
    m_lineWidth->setDecimals(2);
    auto* fr = new QHBoxLayout;
    fr->addWidget(m_frame);
    fr->addWidget(m_lineWidth);
    f->addRow(QStringLiteral("线"), fr);
    m_stretch = new QCheckBox(QStringLiteral("随内容伸展"));
    m_stretch->setObjectName(QStringLiteral("PropStretch"));
    m_wrap = new QCheckBox(QStringLiteral("自动换行"));
    m_wrap->setObjectName(QStringLiteral("PropWrap"));
    auto* sw = new QHBoxLayout;
    sw->addWidget(m_stretch);
    sw->addWidget(m_wrap);
    f->addRow(QString(), sw);
    m_visible = new QLineEdit;
    m_visible->setObjectName(QStringLiteral("PropVisibleIf"));
    m_visible->setPlaceholderText(QStringLiteral("如 tag(BZPicture)=0"));
    f->addRow(QStringLiteral("显示条件"), m_visible);
    m_aspect = new QCheckBox(QStringLiteral("保持比例"));
    m_aspect->setObjectName(QStringLiteral("PropKeepAspect"));
    m_picture = new QPushButton(QStringLiteral("载入图片"));
    m_picture->setObjectName(QStringLiteral("PropLoadPicture"));
    m_clearPicture = new QPushButton(QStringLiteral("清除图片"));
    m_clearPicture->setObjectName(QStringLiteral("PropClearPicture"));
    auto* pic = new QHBoxLayout;
    pic->addWidget(m_aspect);
    pic->addWidget(m_picture);
    pic->addWidget(m_clearPicture);
    f->addRow(QStringLiteral("图片"), pic);
    lay->addWidget(m_objBox);

    m_bandBox = new QGroupBox(QStringLiteral("区域属性"), panel);
    m_bandBox->setObjectName(QStringLiteral("BandProps"));
    auto* bf = new QFormLayout(m_bandBox);
    m_bandName = new QLineEdit;
    m_bandName->setObjectName(QStringLiteral("BandName"));
    bf->addRow(QStringLiteral("名称"), m_bandName);
    m_bandHeight = mmBox("BandHeight");
    // The lower limit of 1 mm matches the one applied when a band edge is dragged on the canvas.
    m_bandHeight->setRange(1, 1000);
    bf->addRow(QStringLiteral("高度"), m_bandHeight);
    m_bandData = new QComboBox;
    m_bandData->setObjectName(QStringLiteral("BandDataset"));
    // The empty first entry lets a band have no dataset.
    m_bandData->addItem(QString());
    for (const DesignerFields& s : m_opt.sources)
        m_bandData->addItem(s.dataset);
    bf->addRow(QStringLiteral("数据集"), m_bandData);
    m_bandVisible = new QLineEdit;
    m_bandVisible->setObjectName(QStringLiteral("BandVisibleIf"));
    bf->addRow(QStringLiteral("显示条件"), m_bandVisible);
    lay->addWidget(m_bandBox);

    m_pageBox = new QGroupBox(QStringLiteral("页面设置"), panel);
    m_pageBox->setObjectName(QStringLiteral("PageProps"));
    auto* pf = new QFormLayout(m_pageBox);
    m_paper = new QComboBox;
    m_paper->setObjectName(QStringLiteral("PagePaper"));
    m_paper->addItems({QStringLiteral("A4"), QStringLiteral("B5"), QStringLiteral("16K"),
                       QStringLiteral("A5"), QStringLiteral("A6")});
    pf->addRow(QStringLiteral("纸张"), m_paper);
    m_orient = new QComboBox;
    m_orient->setObjectName(QStringLiteral("PageOrientation"));
    m_orient->addItems({QStringLiteral("纵向"), QStringLiteral("横向")});
    pf->addRow(QStringLiteral("方向"), m_orient);
    m_left = mmBox("PageLeft", 100);
    m_top = mmBox("PageTop", 100);
    m_right = mmBox("PageRight", 100);
    m_bottom = mmBox("PageBottom", 100);
    pf->addRow(QStringLiteral("左边距"), m_left);
    pf->addRow(QStringLiteral("上边距"), m_top);
    pf->addRow(QStringLiteral("右边距"), m_right);
    pf->addRow(QStringLiteral("下边距"), m_bottom);
    lay->addWidget(m_pageBox);
    // The groups are hidden but still built, so loadProperties() can fill them without asking
    // which kind of window this is.
    if (m_opt.pageEdit) {
        m_bandBox->hide();
        m_pageBox->hide();
    }
    lay->addStretch(1);

    // Each control writes its property into the selection as one undo step.
    auto edit = [this](const QString& what, std::function<void(ReportObject&)> f) {
        // While loadProperties() fills the controls they emit the same signals as the user's
        // input. Without this guard, merely selecting several objects would write the first one's
        // values into all of them and record undo steps.
        if (m_updating)
            return;
        m_doc.editSelection(what, f);
        refresh();
    };
    // editingFinished also comes when the field just loses the focus. An empty name, or a
    // selection of none or several, is not stored, and reloading puts the old name back; one name
    // typed for several objects would make them all the same.
    connect(m_name, &QLineEdit::editingFinished, this, [=, this] {
        const QString n = m_name->text().trimmed();
        if (n.isEmpty() || m_doc.selection().size() != 1)
            return loadProperties();
        edit(QStringLiteral("名称"), [n](ReportObject& o) { o.name = n; });
    });
    // Connects one of the four position boxes; which is 0 for left, 1 for top, 2 for width and 3
    // for height. Left and top move the object and keep its size. With several objects selected,
    // each gets the same absolute value, not the same shift.
    auto geom = [=, this](QDoubleSpinBox* box, int which) {
        connect(box, &QDoubleSpinBox::valueChanged, this, [=](double v) {
            edit(QStringLiteral("位置"), [=](ReportObject& o) {
                // For a line, rect holds two points, so the size moves the second point and may be
                // negative: from left 50, a width of -20 puts the end at 30. Other kinds keep at
                // least 1 mm, so a width of 0 is stored as 1.
                QRectF r = o.rect;
                if (which == 0)
                    r.moveLeft(v);
                else if (which == 1)
                    r.moveTop(v);
                else if (which == 2)
                    o.kind == ObjectKind::Line ? r.setRight(r.left() + v) : r.setWidth(std::max(v, 1.0));
                else
                    o.kind == ObjectKind::Line ? r.setBottom(r.top() + v) : r.setHeight(std::max(v, 1.0));
                o.rect = r;
            });
        });
    };
    geom(m_x, 0);
    geom(m_y, 1);
    geom(m_w, 2);
    geom(m_h, 3);
    // Fires at each keystroke and also when loadProperties() sets the text, hence the guard below.
    // The last argument of editSelection is the merge flag, which joins the keystrokes into one
    // step.
    connect(m_text, &QPlainTextEdit::textChanged, this, [=, this] {
        const QString t = m_text->toPlainText();
        // One undo step for a run of typing.
        if (m_updating)
            return;
        m_doc.editSelection(
            QStringLiteral("内容"),
            [t](ReportObject& o) {
                // In a mixed selection only the kinds that carry text take it; lines, frames and
                // pictures stay as they are.
                if (o.kind == ObjectKind::Memo || o.kind == ObjectKind::CheckBox)
                    o.text = t;
            },
            true);
        refresh();
    });
    connect(m_font, &QComboBox::currentTextChanged, this, [=](const QString& fam) {
        // A blank family name is ignored, so the objects keep the font they had.
        if (!fam.trimmed().isEmpty())
            edit(QStringLiteral("字体"), [fam](ReportObject& o) { o.font.family = fam.trimmed(); });
    });
    connect(m_size, &QDoubleSpinBox::valueChanged, this,
            [=](double v) { edit(QStringLiteral("字号"), [v](ReportObject& o) { o.font.size = v; }); });
    connect(m_bold, &QCheckBox::toggled, this,
            [=](bool on) { edit(QStringLiteral("粗体"), [on](ReportObject& o) { o.font.bold = on; }); });
    connect(m_italic, &QCheckBox::toggled, this,
            [=](bool on) { edit(QStringLiteral("斜体"), [on](ReportObject& o) { o.font.italic = on; }); });
    connect(m_color, &QPushButton::clicked, this, [=, this] {
        const ReportObject* o = m_doc.object(m_doc.selection().value(0));
        const QColor c =
            QColorDialog::getColor(o ? o->font.color : QColor(Qt::black), this, QStringLiteral("颜色"));
        // Cancelling the colour dialog returns an invalid colour, and nothing is changed then.
        if (c.isValid())
            edit(QStringLiteral("颜色"), [c](ReportObject& o) {
                // One button serves two properties: memos and check boxes take the colour for
                // their text, the other kinds for their lines.
                if (o.kind == ObjectKind::Memo || o.kind == ObjectKind::CheckBox)
                    o.font.color = c;
                else
                    o.lineColor = c;
            });
    });
    auto alignEdit = [=, this] {
        const Qt::Alignment h[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
        const Qt::Alignment v[] = {Qt::AlignTop, Qt::AlignVCenter, Qt::AlignBottom};
        // Both directions live in one flag value, so a change in either box writes both: indices 1
        // and 2 give AlignHCenter with AlignBottom. An index of -1, no choice, counts as 0 and
        // gives left or top.
        const Qt::Alignment a =
            h[std::max(0, m_hAlign->currentIndex())] | v[std::max(0, m_vAlign->currentIndex())];
        edit(QStringLiteral("对齐"), [a](ReportObject& o) { o.align = a; });
    };
    connect(m_hAlign, &QComboBox::currentIndexChanged, this, alignEdit);
    connect(m_vAlign, &QComboBox::currentIndexChanged, this, alignEdit);
    connect(m_frame, &QCheckBox::toggled, this,
            [=](bool on) { edit(QStringLiteral("边框"), [on](ReportObject& o) { o.frame = on; }); });
    connect(m_lineWidth, &QDoubleSpinBox::valueChanged, this,
            [=](double v) { edit(QStringLiteral("线宽"), [v](ReportObject& o) { o.lineWidth = v; }); });
    connect(m_stretch, &QCheckBox::toggled, this,
            [=](bool on) { edit(QStringLiteral("伸展"), [on](ReportObject& o) { o.stretch = on; }); });
    connect(m_wrap, &QCheckBox::toggled, this,
            [=](bool on) { edit(QStringLiteral("换行"), [on](ReportObject& o) { o.wordWrap = on; }); });
    connect(m_aspect, &QCheckBox::toggled, this,
            [=](bool on) { edit(QStringLiteral("保持比例"), [on](ReportObject& o) { o.keepAspect = on; }); });
    // Checks a visibility condition before it is stored. An empty one passes and means no
    // condition; a faulty one is reported, and the caller then reloads the panel so that the
    // stored rule stands in the field again.
    auto checkRule = [this](QLineEdit* e) {
        const QString rule = e->text().trimmed();
        QString why;
        if (!rule.isEmpty() && !CheckVisibilityRule(rule, &why)) {
            sd::ShowWarning(why, QStringLiteral("显示条件"), this);
            return false;
        }
        return true;
    };
    connect(m_visible, &QLineEdit::editingFinished, this, [=, this] {
        // During loading this ends in loadProperties() as well, but no edit is made. The check
        // runs on the trimmed text, and the same trimmed text is what gets stored.
        if (m_updating || !checkRule(m_visible))
            return loadProperties();
        const QString rule = m_visible->text().trimmed();
        edit(QStringLiteral("显示条件"), [rule](ReportObject& o) { o.visibleIf = rule; });
    });
    connect(m_picture, &QPushButton::clicked, this, [=, this] {
        const QString file = sd::prompts().openFile(this, QStringLiteral("载入图片"), m_opt.openDir,
                                                    QStringLiteral("图片 (*.jpg *.jpeg *.png *.bmp)"));
        if (file.isEmpty())
            return;
        QFile in(file);
        QByteArray data;
        QImage img;
        if (in.open(QIODevice::ReadOnly))
            data = in.readAll();
        // A file that cannot be opened leaves data empty, which gives a null image just as damaged
        // content does, so the one message below covers both cases.
        img = QImage::fromData(data);
        if (img.isNull())
            return sd::ShowWarning(QStringLiteral("图片文件[%1]无法读取").arg(file),
                                   QStringLiteral("载入图片"), this);
        // The file's own bytes and the decoded image are stored together and must stay in step.
        // Both are captured by reference, so the edit has to run before this slot returns.
        edit(QStringLiteral("图片"), [&](ReportObject& o) {
            if (o.kind == ObjectKind::Picture) {
                o.imageData = data;
                o.image = img;
            }
        });
    });
    connect(m_clearPicture, &QPushButton::clicked, this, [=] {
        // Both forms of the picture go together: paintEvent looks at image, while the state of the
        // clear button depends on imageData.
        edit(QStringLiteral("清除图片"), [](ReportObject& o) {
            o.imageData.clear();
            o.image = QImage();
        });
    });

    // Counterpart of edit for the current band. editBand may refuse a change and return the
    // reason; the panel is reloaded first, so the control already shows the stored value when the
    // warning opens. The undo text also serves as the title of that warning.
    auto bandEdit = [this](const QString& what, std::function<void(ReportBand&)> f) {
        if (m_updating)
            return;
        const QString refused = m_doc.editBand(m_doc.currentBand(), what, f);
        refresh();
        if (!refused.isEmpty()) {
            loadProperties();
            sd::ShowWarning(refused, what, this);
        }
    };
    connect(m_bandName, &QLineEdit::editingFinished, this, [=, this] {
        const QString n = m_bandName->text().trimmed();
        // An empty name is not stored; the band keeps the one it has.
        if (!n.isEmpty())
            bandEdit(QStringLiteral("区域名称"), [n](ReportBand& b) { b.name = n; });
    });
    connect(m_bandHeight, &QDoubleSpinBox::valueChanged, this,
            [=](double v) { bandEdit(QStringLiteral("区域高度"), [v](ReportBand& b) { b.height = v; }); });
    connect(m_bandData, &QComboBox::currentTextChanged, this, [=](const QString& d) {
        bandEdit(QStringLiteral("数据集"), [d](ReportBand& b) { b.dataset = d; });
    });
    connect(m_bandVisible, &QLineEdit::editingFinished, this, [=, this] {
        if (m_updating || !checkRule(m_bandVisible))
            return loadProperties();
        const QString rule = m_bandVisible->text().trimmed();
        bandEdit(QStringLiteral("显示条件"), [rule](ReportBand& b) { b.visibleIf = rule; });
    });

    connect(m_paper, &QComboBox::currentTextChanged, this, [this](const QString& p) {
        if (m_updating)
            return;
        m_doc.setPaper(p);
        refresh();
    });
    connect(m_orient, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (m_updating)
            return;
        m_doc.setLandscape(i == 1);
        refresh();
    });
    // Connects one margin box to the page member given by the pointer, so four sides share the
    // code. A typed -3 is stored as 0. If editPage refuses the margin, refresh() sets the box back
    // to the old value.
    auto margin = [this](QDoubleSpinBox* box, double ReportPage::*side) {
        connect(box, &QDoubleSpinBox::valueChanged, this, [=, this](double v) {
            if (m_updating)
                return;
            m_doc.editPage(QStringLiteral("页边距"), [=](ReportPage& p) { p.*side = std::max(0.0, v); });
            refresh();
        });
    };
    margin(m_left, &ReportPage::left);
    margin(m_top, &ReportPage::top);
    margin(m_right, &ReportPage::right);
    margin(m_bottom, &ReportPage::bottom);
}

// Fills the panel from the document: the first selected object, the current band and the page.
// m_updating has to stay set from the first to the last line so that the signals of the controls
// are not taken for edits; a return in between would leave the panel dead to input.
void ReportDesigner::loadProperties() {
    m_updating = true;
    // On an empty selection value(0) gives a default ObjRef, whose band and index are -1, and the
    // missing object then disables the group.
    const ReportObject* o = m_doc.object(m_doc.selection().value(0));
    m_objBox->setEnabled(o != nullptr);
    if (o) {
        m_objBox->setTitle(m_doc.selection().size() > 1
                               ? QStringLiteral("对象属性 (已选 %1 个)").arg(m_doc.selection().size())
                               : QStringLiteral("对象属性"));
        m_name->setText(o->name);
        m_x->setValue(o->rect.left());
        m_y->setValue(o->rect.top());
        m_w->setValue(o->rect.width());
        m_h->setValue(o->rect.height());
        // setPlainText() moves the cursor to the start. Each keystroke comes back here through
        // refresh(), so without this comparison the typed letters would end up in front of each
        // other.
        if (m_text->toPlainText() != o->text)
            m_text->setPlainText(o->text);
        const bool text = o->kind == ObjectKind::Memo || o->kind == ObjectKind::CheckBox;
        m_text->setEnabled(text);
        m_font->setEnabled(text);
        m_size->setEnabled(text);
        m_font->setCurrentText(o->font.family);
        m_size->setValue(o->font.size);
        m_bold->setChecked(o->font.bold);
        m_italic->setChecked(o->font.italic);
        // The flags are tested one by one, and what matches neither centre nor far edge falls to
        // index 0, left or top. AlignRight with AlignVCenter gives 2 and 1. The order of the
        // entries must match the tables in alignEdit.
        m_hAlign->setCurrentIndex(o->align & Qt::AlignHCenter ? 1 : o->align & Qt::AlignRight ? 2 : 0);
        m_vAlign->setCurrentIndex(o->align & Qt::AlignVCenter ? 1 : o->align & Qt::AlignBottom ? 2 : 0);
        m_frame->setChecked(o->frame);
        m_lineWidth->setValue(o->lineWidth);
        m_stretch->setChecked(o->stretch);
        m_stretch->setEnabled(o->kind == ObjectKind::Memo);
        m_wrap->setChecked(o->wordWrap);
        m_wrap->setEnabled(o->kind == ObjectKind::Memo);
        m_visible->setText(o->visibleIf);
        const bool pic = o->kind == ObjectKind::Picture;
        m_aspect->setChecked(o->keepAspect);
        m_aspect->setEnabled(pic);
        m_picture->setEnabled(pic);
        // Clearing is offered only when the picture has bytes of its own to clear.
        m_clearPicture->setEnabled(pic && !o->imageData.isEmpty());
    } else {
        // With no object selected just the text fields are emptied. The other controls keep their
        // last values, which does no harm while the whole group is disabled.
        m_name->clear();
        m_text->clear();
        m_visible->clear();
    }
    const ReportBand* b = m_doc.band(m_doc.currentBand());
    m_bandBox->setEnabled(b != nullptr);
    if (b) {
        m_bandBox->setTitle(QStringLiteral("区域属性 - ") + bandCaption(b->type));
        m_bandName->setText(b->name);
        m_bandHeight->setValue(b->height);
        m_bandData->setCurrentText(b->dataset);
        // Only the two data bands can be bound to a dataset here.
        m_bandData->setEnabled(b->type == BandType::MasterData || b->type == BandType::DetailData);
        m_bandVisible->setText(b->visibleIf);
    }
    const ReportPage& p = m_doc.page();
    // The search ignores case. A paper that is not in the list gives -1 and leaves the box blank;
    // since m_updating is set, this does not reach setPaper(), and the page keeps its own size.
    const int paper = m_paper->findText(p.paper, Qt::MatchFixedString);
    m_paper->setCurrentIndex(paper);
    // The orientation is read from the sides: 297 by 210 is landscape, and a square page counts as
    // portrait.
    m_orient->setCurrentIndex(p.width > p.height ? 1 : 0);
    m_left->setValue(p.left);
    m_top->setValue(p.top);
    m_right->setValue(p.right);
    m_bottom->setValue(p.bottom);
    m_updating = false;
}

// Brings the window in line with the document and has to follow each change of the document or the
// selection. The overflow list is renewed before relayout() asks for a repaint, because paintEvent
// looks up its markers there. The action states, title and save button depend on the undo stack
// and the revision.
void ReportDesigner::refresh() {
    m_undo->setEnabled(m_doc.canUndo());
    m_undo->setToolTip(QStringLiteral("撤销 ") + m_doc.undoText());
    m_redo->setEnabled(m_doc.canRedo());
    m_redo->setToolTip(QStringLiteral("重做 ") + m_doc.redoText());
    const bool sel = !m_doc.selection().isEmpty();
    m_copy->setEnabled(sel);
    m_cut->setEnabled(sel);
    m_delete->setEnabled(sel);
    if (m_save)
        m_save->setEnabled(m_doc.modified());
    QString title = m_opt.pageEdit ? QStringLiteral("修改报告页面")
                                   : QStringLiteral("报告设计 - ") + QFileInfo(m_opt.file).fileName();
    if (m_doc.modified())
        title += QLatin1Char('*');
    setWindowTitle(title);
    loadProperties();
    if (!m_opt.pageEdit && m_fitNote) {
        // The whole page is measured against the sample data again at each refresh. The references
        // found belong to the page as it is now, which is why the objects can be dereferenced
        // directly below. The page editor skips this, so its list stays empty and no memo is
        // marked.
        m_overflows = m_fitter.overflows(m_doc.page());
        QStringList names;
        for (const SampleOverflow& o : m_overflows)
            names << m_doc.object(o.ref)->name + QLatin1Char(' ') + SampleOverflowNote(o);
        const QString note = names.isEmpty()
                                 ? QStringLiteral("样例数据下全部文字放得下")
                                 : QStringLiteral("样例数据下放不下原字号: ") + names.join(QStringLiteral("; "));
        m_fitNote->setText(note);
        m_fitNote->setAccessibleName(note);
        m_fitNote->setStyleSheet(names.isEmpty() ? QString() : QStringLiteral("color: #b00000"));
    }
    m_canvas->relayout();
}

// Looks up whether an object overflows at the sample; null means it does not. The pointer leads
// into m_overflows and is good only until the next refresh() replaces the list.
const SampleOverflow* ReportDesigner::sampleOverflowOf(ObjRef r) const {
    for (const SampleOverflow& o : m_overflows)
        if (o.ref == r)
            return &o;
    return nullptr;
}

// Places the field memo at the upper left corner of the current band. Without a current band
// nothing happens.
void ReportDesigner::addFieldToCurrentBand(const QString& dataset, const QString& field) {
    const int b = m_doc.currentBand();
    if (b < 0)
        return;
    m_doc.addFieldMemo(b, QPointF(0, 0), dataset, field);
    refresh();
}

// Arms the insertion of one object. The next left click on the canvas uses it up, wherever it
// lands, and Escape drops it; the canvas takes the focus so that Escape arrives there.
void ReportDesigner::startInsert(ObjectKind kind) {
    m_hasInsert = true;
    m_insert = kind;
    m_canvas->setCursor(Qt::CrossCursor);
    m_canvas->setFocus();
}

// Tells whether an insertion is armed. kind is written only if one is, and it may be null when the
// caller just wants the answer, as mouseMoveEvent does.
bool ReportDesigner::insertPending(ObjectKind* kind) const {
    if (m_hasInsert && kind)
        *kind = m_insert;
    return m_hasInsert;
}

void ReportDesigner::cancelInsert() {
    m_hasInsert = false;
    m_canvas->unsetCursor();
}

// An empty selection leaves the clipboard as it was. The objects go under the designer's own
// format and no plain text, so other programs find nothing to paste. The clipboard takes ownership
// of the mime data.
void ReportDesigner::copy() {
    const QByteArray data = m_doc.copySelection();
    if (data.isEmpty())
        return;
    auto* m = new QMimeData;
    m->setData(QLatin1String(kObjectsMime), data);
    QApplication::clipboard()->setMimeData(m);
}

// Content of any other format is ignored silently; a warning comes only when data in the
// designer's format is refused by the document.
void ReportDesigner::paste() {
    const QMimeData* m = QApplication::clipboard()->mimeData();
    if (!m || !m->hasFormat(QLatin1String(kObjectsMime)))
        return;
    QString why;
    if (!m_doc.paste(m->data(QLatin1String(kObjectsMime)), &why))
        sd::ShowWarning(why, QStringLiteral("粘贴"), this);
    refresh();
}

// Writes the template to its file and returns false if that fails, which askToLeave() uses to keep
// the window open. The page editor has no file of its own, so it goes through saveAs(), as does a
// template without a file name.
bool ReportDesigner::save() {
    if (m_opt.pageEdit || m_opt.file.isEmpty())
        return saveAs();
    QString e;
    FileStamp now;
    // The stamp from loading or the last save goes along, so the write is made only against the
    // file state the designer knows. On failure the document stays modified and the old stamp is
    // kept.
    if (!SaveWholeFileIfUnchanged(m_opt.file, TemplateXml(m_doc.templ()), m_opt.loaded.value_or(FileStamp()), &e,
                                  &now)) {
        sd::ShowError(e, QStringLiteral("保存"), this);
        return false;
    }
    // The write changed the file, so its new stamp must replace the old one; otherwise the next
    // save would compare with a state that is gone.
    m_opt.loaded = now;
    m_doc.setSaved();
    m_savedOnce = true;
    refresh();
    return true;
}

bool ReportDesigner::saveAs() {
    const QString dir = m_opt.saveDir.isEmpty() ? QFileInfo(m_opt.file).absolutePath() : m_opt.saveDir;
    QString file =
        sd::prompts().saveFile(this, QStringLiteral("另存为"), dir, QStringLiteral("报告格式 (*.fr3)"));
    if (file.isEmpty())
        return false;
    // Only a name without any suffix is completed: "report" becomes "report.fr3", while
    // "report.xml" stays as typed.
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".fr3");
    QString e;
    if (!SaveTemplate(m_doc.templ(), file, &e)) {
        sd::ShowError(e, QStringLiteral("另存为"), this);
        return false;
    }
    // In the page editor the file is just a copy: the page still counts as modified, and its
    // changes are taken over only by OK.
    if (!m_opt.pageEdit) {
        // From now on the designer works on the copy.
        m_opt.file = file;
        m_opt.loaded = StampOfFile(file);
        m_doc.setSaved();
        m_savedOnce = true;
    }
    refresh();
    return true;
}

// Loads another template after asking about unsaved changes. The file is read and parsed into
// local variables, so a cancelled dialog or a broken file leaves the current document untouched.
bool ReportDesigner::openFile() {
    if (m_doc.modified() && !sd::AskYesNo(QStringLiteral("当前的修改尚未保存,放弃修改并打开其他文件?"),
                                          QStringLiteral("打开"), this))
        return false;
    const QString dir = m_opt.openDir.isEmpty() ? QFileInfo(m_opt.file).absolutePath() : m_opt.openDir;
    const QString file =
        sd::prompts().openFile(this, QStringLiteral("打开"), dir, QStringLiteral("报告格式 (*.fr3)"));
    if (file.isEmpty())
        return false;
    Template t;
    QString e;
    QByteArray bytes;
    FileStamp stamp;
    if (!ReadWholeFile(file, &bytes, &stamp, &e) || !stamp.exists || !ParseTemplate(bytes, file, t, &e)) {
        // Reading a missing file can succeed with stamp.exists false and no error text, so the
        // message for that case is made here.
        if (e.isEmpty())
            e = QStringLiteral("报告格式文件[%1]不存在").arg(file);
        sd::ShowError(e, QStringLiteral("打开"), this);
        return false;
    }
    if (m_opt.pageEdit) {
        // The page editor takes the first page of the file, laid flat, as this page's content.
        m_doc.editPage(QStringLiteral("打开"),
                       [&](ReportPage& p) { p = PageToTemplate(TemplateToPage(t)).pages.front(); });
    } else {
        // A new document replaces the old one, so the undo history is gone and it starts as
        // unmodified. The stamp comes from the same read as the bytes, so save() refers to exactly
        // the content that was parsed.
        m_doc = DesignDocument(std::move(t));
        m_opt.file = file;
        m_opt.loaded = stamp;
    }
    refresh();
    return true;
}

// Prepares the template as it stands in the editor, including unsaved changes, and shows the
// result in a window of its own. If preparing fails, the reason is shown and no window opens.
void ReportDesigner::previewReport() {
    if (!m_opt.prepare)
        return;
    QString e;
    if (!m_opt.prepare(m_doc.templ(), &m_lastPreview, &e)) {
        sd::ShowError(e, QStringLiteral("预览"), this);
        return;
    }
    QDialog dlg(this);
    dlg.setObjectName(QStringLiteral("DesignPreviewWindow"));
    dlg.setWindowTitle(QStringLiteral("预览"));
    dlg.resize(900, 800);
    auto* lay = new QVBoxLayout(&dlg);
    auto* view = new ReportPreview(&dlg);
    // The view gets a pointer and not a copy. The report is a member of the designer, so it
    // outlives this local dialog.
    view->setReport(&m_lastPreview);
    lay->addWidget(view);
    auto* close = new QPushButton(QStringLiteral("关闭"), &dlg);
    connect(close, &QPushButton::clicked, &dlg, &QDialog::accept);
    lay->addWidget(close, 0, Qt::AlignRight);
    RunDesigner(dlg);
}

PreparedPage ReportDesigner::editedPage() const {
    return TemplateToPage(m_doc.templ());
}

// Decides whether the window may close. It agrees at once when leaving is already settled or
// nothing was changed. The page editor asks only about discarding; the template designer also
// offers to save.
bool ReportDesigner::askToLeave() {
    if (m_leaving || !m_doc.modified())
        return true;
    if (m_opt.pageEdit)
        return sd::AskYesNo(QStringLiteral("放弃对本页的修改?"), QStringLiteral("修改报告页面"), this);
    const auto answer = sd::prompts().message(
        this, QMessageBox::Question, QStringLiteral("报告设计"), QStringLiteral("报告格式已修改,是否保存?"),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    if (answer == QMessageBox::Yes)
        return save(); // a failed save keeps the designer open with the changes
    // Only No discards the changes; Cancel, or closing the question, keeps the designer open.
    return answer == QMessageBox::No;
}

void ReportDesigner::closeEvent(QCloseEvent* e) {
    if (!askToLeave()) {
        e->ignore();
        return;
    }
    // QDialog::closeEvent() calls reject(), which asks again unless m_leaving is set before it.
    m_leaving = true;
    QDialog::closeEvent(e);
}

// The Cancel action and the dialog's own Escape key arrive here, so they get the same question as
// closing the window.
void ReportDesigner::reject() {
    if (!askToLeave())
        return;
    m_leaving = true;
    QDialog::reject();
}

// ---------------------------------------------------------------------------------------------

DesignCanvas::DesignCanvas(ReportDesigner* designer) : QWidget(designer), m_d(designer) {
    setObjectName(QStringLiteral("DesignCanvas"));
    setAccessibleName(QStringLiteral("设计页面"));
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    // Without tracking, Qt sends move events only while a button is held, and the cursor could not
    // show the grips and edges under the mouse.
    setMouseTracking(true);
}

DesignDocument& DesignCanvas::doc() const {
    return m_d->document();
}

// Screen pixels per millimetre at 96 dpi: 96 / 25.4 is about 3.78 at 100%, so an A4 width of 210
// mm takes about 794 pixels. Painting multiplies by this factor.
double DesignCanvas::pxPerMm() const {
    return 96 / 25.4 * m_zoom;
}

// The zoom stays between 25% and 400%, so pxPerMm() can never become zero or negative.
void DesignCanvas::setZoom(double z) {
    m_zoom = std::clamp(z, 0.25, 4.0);
    relayout();
}

// Fits the widget to the sheet, whose height comes from the stacked bands and not from the paper.
// The repaint is asked for in any case, since most edits change the content without changing the
// size.
void DesignCanvas::relayout() {
    const QSize s(int(doc().page().width * pxPerMm()) + 1, int(doc().sheetHeight() * pxPerMm()) + 1);
    if (size() != s)
        resize(s);
    update();
}

// Draws the sheet band by band, each with caption, body, grid and objects, so later objects lie
// over earlier ones. The document is in millimetres and is multiplied by k here. A running drag is
// only drawn, by shifting the rectangles on the way to the screen; the document is not changed
// before the button is released.
void DesignCanvas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const DesignDocument& d = doc();
    const ReportPage& pg = d.page();
    const double k = pxPerMm();
    p.fillRect(rect(), Qt::white);
    // Margins.
    p.setPen(QPen(QColor(180, 180, 180), 0, Qt::DashLine));
    p.drawRect(QRectF(pg.left * k, pg.top * k, (pg.width - pg.left - pg.right) * k,
                      (d.sheetHeight() - pg.top - pg.bottom) * k));
    const double bodyW = (pg.width - pg.left - pg.right) * k;
    for (int b = 0; b < int(pg.bands.size()); ++b) {
        const ReportBand& band = pg.bands[b];
        const double top = d.bandTop(b) * k;
        // bandTop() is the top of the body, so the caption strip is the 5 mm directly above it.
        const QRectF cap(pg.left * k, top - kBandCaption * k, bodyW, kBandCaption * k);
        const bool current = b == d.currentBand();
        p.fillRect(cap, current ? QColor(160, 190, 230) : QColor(215, 225, 240));
        p.setPen(QColor(40, 60, 100));
        QFont cf = font();
        // The caption text takes 60% of the strip: 11 pixels at 100% zoom. At 50% the result would
        // be 5, and the lower limit of 8 keeps it readable.
        cf.setPixelSize(std::max(8, int(kBandCaption * k * 0.6)));
        p.setFont(cf);
        // The page editor's single band is the page itself.
        QString capText = m_d->options().pageEdit ? QStringLiteral("报告页面")
                                                  : band.name + QStringLiteral(": ") + bandCaption(band.type);
        if (!band.dataset.isEmpty())
            capText += QStringLiteral(" (") + band.dataset + QLatin1Char(')');
        p.drawText(cap.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, capText);
        const QRectF body(pg.left * k, top, bodyW, band.height * k);
        p.fillRect(body, QColor(252, 252, 248));
        // Grid dots where they are far enough apart to help.
        if (d.grid() * k >= 6) {
            // A 2 mm grid has dots 7.6 pixels apart at 100% and is drawn; at 75% the distance is
            // 5.7 pixels and the dots are left out.
            p.setPen(QPen(QColor(200, 200, 200), 1));
            // The steps are added up in floating point, so the small tolerance keeps the last row
            // and column from being lost when the sum ends slightly above the edge.
            for (double y = 0; y <= band.height + 1e-6; y += d.grid())
                for (double x = 0; x <= pg.width - pg.left - pg.right + 1e-6; x += d.grid())
                    p.drawPoint(QPointF(body.left() + x * k, body.top() + y * k));
        }
        p.setPen(QPen(QColor(150, 150, 150), 0));
        p.drawLine(body.bottomLeft(), body.bottomRight());
        for (int i = 0; i < int(band.objects.size()); ++i) {
            const ReportObject& o = band.objects[i];
            // The rectangle in sheet millimetres, changed for display only. A moving selection
            // follows the mouse unsnapped, while a resize shows the snapped edges and affects just
            // the object whose grip is held.
            QRectF r = d.canvasRect({b, i});
            if (m_drag == Drag::Move && d.isSelected({b, i}))
                r.translate(m_now - m_start);
            else if (m_drag == Drag::Resize && m_ref == ObjRef{b, i})
                r = ResizedRect(r, m_handle, m_now - m_start, [&](double v) { return d.snap(v); });
            // Built from two corners so that a line running to the left or upwards keeps its two
            // end points.
            const QRectF px(r.topLeft() * k, r.bottomRight() * k);
            // Thin lines are drawn at least one pixel wide, so an object with a line width of 0
            // remains visible here.
            QPen pen(o.lineColor, std::max(1.0, o.lineWidth * k));
            switch (o.kind) {
            case ObjectKind::Memo: {
                if (o.fill.isValid())
                    p.fillRect(px, o.fill);
                // A memo without a frame gets a dotted grey outline so that its place can be seen
                // on the sheet.
                p.setPen(o.frame ? pen : QPen(QColor(170, 170, 170), 0, Qt::DotLine));
                p.drawRect(px);
                p.setFont(DeviceFont(o.font, k, this));
                p.setPen(o.font.color);
                int flags = int(o.align);
                if (o.wordWrap)
                    flags |= Qt::TextWrapAnywhere;
                // The clip holds for this text only. Without the restore, everything drawn
                // afterwards would be cut to this memo.
                p.save();
                p.setClipRect(px);
                p.drawText(px.adjusted(2, 1, -2, -1), flags, o.text);
                p.restore();
                // A memo that would not fit at the sample: orange where printing shrinks its font,
                // red where even the smallest font does not hold the text; a filled corner either way.
                if (const SampleOverflow* ov = m_d->sampleOverflowOf({b, i})) {
                    const QColor c = ov->fits ? QColor(230, 130, 0) : QColor(210, 0, 0);
                    p.setPen(QPen(c, 2));
                    p.drawRect(px.adjusted(1, 1, -1, -1));
                    // The corner mark is 8 pixels at most and never more than half the box: a memo
                    // of 40 by 10 pixels gets one of 5.
                    const double s = std::min({8.0, px.width() / 2, px.height() / 2});
                    QPainterPath corner;
                    corner.moveTo(px.topRight());
                    corner.lineTo(px.topRight() + QPointF(-s, 0));
                    corner.lineTo(px.topRight() + QPointF(0, s));
                    corner.closeSubpath();
                    p.fillPath(corner, c);
                }
                break;
            }
            case ObjectKind::Picture:
                if (!o.image.isNull())
                    p.drawImage(px, o.image);
                else {
                    // A picture without an image is shown as a grey box with its name, so that it
                    // can be found and selected.
                    p.fillRect(px, QColor(235, 235, 235));
                    p.setPen(QColor(120, 120, 120));
                    p.setFont(font());
                    p.drawText(px, Qt::AlignCenter, o.name);
                }
                p.setPen(o.frame ? pen : QPen(QColor(170, 170, 170), 0, Qt::DotLine));
                p.drawRect(px);
                break;
            case ObjectKind::Line:
                p.setPen(pen);
                p.drawLine(px.topLeft(), px.bottomRight());
                break;
            case ObjectKind::Frame:
                if (o.fill.isValid())
                    p.fillRect(px, o.fill);
                p.setPen(pen);
                p.drawRect(px);
                break;
            case ObjectKind::CheckBox: {
                // The box is a square of the shorter side, at the left and centred in height: in
                // 10 by 20 pixels it measures 10 and starts 5 below the top.
                const double s = std::min(px.width(), px.height());
                p.setPen(pen);
                p.drawRect(QRectF(px.left(), px.top() + (px.height() - s) / 2, s, s));
                break;
            }
            }
            if (d.isSelected({b, i})) {
                p.setPen(QPen(QColor(0, 90, 220), 0));
                p.setBrush(QColor(0, 90, 220));
                // Grips are 1 mm squares centred on their points and grow with the zoom. A line
                // has just its two ends, other kinds have eight.
                const double g = 1.0 * k;
                QList<QPointF> grips;
                if (o.kind == ObjectKind::Line)
                    grips = {px.topLeft(), px.bottomRight()};
                else
                    grips = {px.topLeft(),     QPointF(px.center().x(), px.top()),
                             px.topRight(),    QPointF(px.right(), px.center().y()),
                             px.bottomRight(), QPointF(px.center().x(), px.bottom()),
                             px.bottomLeft(),  QPointF(px.left(), px.center().y())};
                for (const QPointF& c : grips)
                    p.drawRect(QRectF(c.x() - g / 2, c.y() - g / 2, g, g));
                // The brush has to be reset, or the outlines of the objects that follow would be
                // filled in blue.
                p.setBrush(Qt::NoBrush);
            }
        }
    }
    if (m_drag == Drag::Rubber) {
        p.setPen(QPen(QColor(0, 90, 220), 0, Qt::DashLine));
        p.drawRect(QRectF(m_start * k, m_now * k));
    } else if (m_drag == Drag::BandHeight) {
        // The guide follows the mouse as it is; the height is snapped only at release.
        p.setPen(QPen(QColor(0, 90, 220), 0, Qt::DashLine));
        p.drawLine(QPointF(0, m_now.y() * k), QPointF(width(), m_now.y() * k));
    }
}

// Decides what a left press starts, in this order: an armed insertion, a grip, the lower edge of a
// band, an object, and last the empty sheet. The order matters where these lie on top of each
// other, for instance a grip on a band edge. Both drag points are set here, so a release without
// movement gives a delta of zero.
void DesignCanvas::mousePressEvent(QMouseEvent* e) {
    setFocus();
    if (e->button() != Qt::LeftButton)
        return;
    DesignDocument& d = doc();
    const QPointF at = toMm(e->position());
    m_start = m_now = at;
    ObjectKind kind;
    if (m_d->insertPending(&kind)) {
        // The insertion ends before the band is looked up, so a click outside the bands cancels it
        // too and adds nothing.
        m_d->cancelInsert();
        const int b = d.bandAt(at.y());
        if (b >= 0) {
            d.addObject(b, d.newObject(kind, d.toBand(b, at)));
            m_d->refresh();
        }
        return;
    }
    ObjRef ref;
    const Handle h = d.handleAt(at, &ref);
    if (h != Handle::None) {
        m_drag = Drag::Resize;
        m_handle = h;
        m_ref = ref;
        return;
    }
    int band = -1;
    if (d.onBandBottom(at, &band)) {
        m_drag = Drag::BandHeight;
        m_dragBand = band;
        return;
    }
    const bool add = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
    ref = d.objectAt(at);
    if (ref.valid()) {
        // With Shift or Ctrl the object is switched in or out of the selection. A plain press on
        // an object that is already selected leaves the selection alone, so that several objects
        // can be dragged together.
        if (add)
            d.toggle(ref);
        else if (!d.isSelected(ref))
            d.select(ref, false);
        d.setCurrentBand(ref.band);
        // The object may just have been switched off by toggle(), and then there is nothing to
        // drag.
        m_drag = d.isSelected(ref) ? Drag::Move : Drag::None;
        m_d->refresh();
        return;
    }
    if (!add)
        d.clearSelection();
    d.setCurrentBand(d.bandAt(at.y()));
    // A press on a caption only makes its band the current one; elsewhere it starts a selection
    // rectangle.
    m_drag = d.onBandCaption(at, &band) ? Drag::None : Drag::Rubber;
    m_d->refresh();
}

// During a drag only the end point moves on and a repaint follows. Otherwise the cursor is set to
// show what a press at this place would find.
void DesignCanvas::mouseMoveEvent(QMouseEvent* e) {
    m_now = toMm(e->position());
    if (m_drag != Drag::None) {
        update();
        return;
    }
    ObjRef ref;
    int band;
    switch (doc().handleAt(m_now, &ref)) {
    case Handle::TopLeft:
    case Handle::BottomRight:
        setCursor(Qt::SizeFDiagCursor);
        break;
    case Handle::TopRight:
    case Handle::BottomLeft:
        setCursor(Qt::SizeBDiagCursor);
        break;
    case Handle::Top:
    case Handle::Bottom:
        setCursor(Qt::SizeVerCursor);
        break;
    case Handle::Left:
    case Handle::Right:
        setCursor(Qt::SizeHorCursor);
        break;
    case Handle::LineStart:
    case Handle::LineEnd:
        setCursor(Qt::CrossCursor);
        break;
    default:
        if (m_d->insertPending(nullptr))
            setCursor(Qt::CrossCursor);
        else if (doc().onBandBottom(m_now, &band))
            setCursor(Qt::SplitVCursor);
        else if (doc().objectAt(m_now).valid())
            setCursor(Qt::SizeAllCursor);
        else
            unsetCursor();
    }
}

// Commits the drag to the document as an edit, or as a new selection for the rectangle.
void DesignCanvas::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton)
        return;
    DesignDocument& d = doc();
    m_now = toMm(e->position());
    const QPointF delta = m_now - m_start;
    const Drag drag = m_drag;
    // Cleared before the document changes; otherwise the next repaint would shift the already
    // moved objects by the drag distance once more.
    m_drag = Drag::None;
    switch (drag) {
    case Drag::Move:
        // A tremble of up to 0.3 mm counts as a click: (0.1, 0.1) adds up to 0.2 and is dropped.
        // Otherwise a mere click could pull an object that stands off the grid onto it.
        if (delta.manhattanLength() > 0.3)
            d.moveSelection(delta);
        break;
    case Drag::Resize:
        // The object is looked up again, because it could have gone since the press, for instance
        // through an undo shortcut.
        if (const ReportObject* o = d.object(m_ref))
            d.setObjectRect(m_ref,
                            ResizedRect(o->rect, m_handle, delta, [&](double v) { return d.snap(v); }));
        break;
    case Drag::BandHeight:
        if (const ReportBand* b = d.band(m_dragBand)) {
            // The new height is snapped, not the distance moved, so the edge lands on the grid
            // even if the band started off it. Dragging a 20 mm band up by 30 mm gives the minimum
            // of 1 mm.
            const double h = std::max(1.0, d.snap(b->height + delta.y()));
            d.editBand(m_dragBand, QStringLiteral("区域高度"), [h](ReportBand& band) { band.height = h; });
        }
        break;
    case Drag::Rubber: {
        // Shift or Ctrl adds to the present selection, and objects already in it are not entered
        // twice; without them the rectangle starts from nothing.
        QList<ObjRef> refs =
            (e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) ? d.selection() : QList<ObjRef>();
        for (const ObjRef& r : d.objectsIn(QRectF(m_start, m_now)))
            if (!refs.contains(r))
                refs << r;
        // A rectangle of hardly any width that hit nothing is treated as a click, and the
        // selection stays as the press left it.
        if (QRectF(m_start, m_now).normalized().width() > 0.5 || !refs.isEmpty())
            d.setSelection(refs);
        break;
    }
    case Drag::None:
        break;
    }
    m_d->refresh();
}

// A double-click on a memo moves the focus to the content field. The first press of the
// double-click has already selected the memo, so the field shows its text.
void DesignCanvas::mouseDoubleClickEvent(QMouseEvent* e) {
    const ObjRef r = doc().objectAt(toMm(e->position()));
    if (const ReportObject* o = doc().object(r); o && o->kind == ObjectKind::Memo)
        if (auto* text = m_d->findChild<QPlainTextEdit*>(QStringLiteral("PropText")))
            text->setFocus();
}

void DesignCanvas::keyPressEvent(QKeyEvent* e) {
    DesignDocument& d = doc();
    QPointF step;
    switch (e->key()) {
    case Qt::Key_Left:
        step = QPointF(-1, 0);
        break;
    case Qt::Key_Right:
        step = QPointF(1, 0);
        break;
    case Qt::Key_Up:
        step = QPointF(0, -1);
        break;
    case Qt::Key_Down:
        step = QPointF(0, 1);
        break;
    // Escape drops an armed insertion, a running drag and the selection. The drag leaves no trace,
    // since the document changes only at release. The event is consumed here, so it does not reach
    // the dialog, where Escape would close the window.
    case Qt::Key_Escape:
        m_d->cancelInsert();
        m_drag = Drag::None;
        d.clearSelection();
        m_d->refresh();
        return;
    default:
        // Keys not handled here go on to the parent widgets, so the dialog still gets them.
        QWidget::keyPressEvent(e);
        return;
    }
    // Arrows move by one grid step, Shift+arrows resize by one, Ctrl+arrows move by 0.1 mm.
    if (e->modifiers() & Qt::ShiftModifier)
        d.resizeSelection(step * d.grid());
    else if (e->modifiers() & Qt::ControlModifier)
        d.nudgeSelection(step * 0.1);
    else
        d.moveSelection(step * d.grid());
    m_d->refresh();
}

bool DesignCanvas::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        const ObjRef r = doc().objectAt(toMm(help->pos()));
        // Over a memo that overflows, the tooltip shows the sample text with its note. Both are
        // filled in by one arg() call, so a "%2" inside the sample text is left as it is.
        // Elsewhere a tooltip still showing from another memo is hidden.
        if (const SampleOverflow* ov = m_d->sampleOverflowOf(r))
            QToolTip::showText(help->globalPos(),
                               QStringLiteral("样例数据: %1\n%2").arg(ov->text, SampleOverflowNote(*ov)), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(e);
}

void DesignCanvas::dragEnterEvent(QDragEnterEvent* e) {
    if (e->mimeData()->hasFormat(QLatin1String(kFieldMime)))
        e->acceptProposedAction();
}

void DesignCanvas::dragMoveEvent(QDragMoveEvent* e) {
    // Checked anew for each position, so the pointer shows that a field cannot be dropped above or
    // below the bands.
    if (e->mimeData()->hasFormat(QLatin1String(kFieldMime)) && doc().bandAt(toMm(e->position()).y()) >= 0)
        e->acceptProposedAction();
    else
        e->ignore();
}

// Turns a dropped field into a memo in the band under the mouse. Data without the field format is
// empty and splits into a single part, so the test for two parts turns it away too.
void DesignCanvas::dropEvent(QDropEvent* e) {
    const QStringList parts =
        QString::fromUtf8(e->mimeData()->data(QLatin1String(kFieldMime))).split(QLatin1Char('\n'));
    const QPointF at = toMm(e->position());
    const int b = doc().bandAt(at.y());
    if (parts.size() != 2 || b < 0)
        return;
    // toBand() converts from the sheet to the band: with a left margin of 10 and a band starting
    // at 15, a drop at (40, 20) puts the memo at (30, 5).
    doc().addFieldMemo(b, doc().toBand(b, at), parts[0], parts[1]);
    e->acceptProposedAction();
    m_d->refresh();
}
