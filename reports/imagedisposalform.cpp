/*
 * Runs the picture editor window: one reused dialog in which a picture is loaded, marked, changed
 * and written back to its file. Buttons either act on the ImageView directly or call a method
 * here; the view reports selections and placed objects back through signals. Showing the dialog
 * loads the path set beforehand, and closing it asks about unsaved work. m_editedFile names the
 * file Save writes to, and m_savedKey tells whether the picture differs from the saved state.
 * Annotations lie over the picture until Confirm merges them into it. Pen, font and window
 * settings are kept in two files and read when the dialog is built.
 */
#include "reports/imagedisposalform.h"

#include "core/guarded.h"

#include "core/daylog.h"
#include "core/mainvalues.h"
#include "core/paths.h"
#include "core/pubconfig.h"
#include "core/rights.h"
#include "core/routines.h"
#include "core/wholefile.h"
#include "platform/seams.h"
#include "reports/imaging/adjustdialog.h"
#include "reports/imaging/colourtext.h"
#include "reports/imaging/imageview.h"

#include <QColorDialog>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

using imaging::ImageView;
using imaging::ObjectKind;

namespace {

const QColor kEditorBackground(128, 128, 128);

// Colour, line width and the way of opening are kept in this ini file; font and font colour go to
// the separate file below.
TpubConfig imageSetIni() {
    return TpubConfig(AppPath(QStringLiteral("ImageSet.ini")));
}

QString imageSetBin() {
    return AppPath(QStringLiteral("ImageSet.bin"));
}

// Turns null by itself if the dialog is deleted, so imagedisposalform() then builds a new one
// instead of returning a dangling pointer.
QPointer<Timagedisposalform> g_editor;

} // namespace

// The second family is used where the first is not installed; both have Chinese glyphs.
QFont ImageEditorSettings::DefaultFont() {
    QFont f;
    f.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")});
    f.setPointSize(20);
    return f;
}

// Each value has its own fallback, so a missing or unreadable entry does not spoil the others.
ImageEditorSettings ImageEditorSettings::Read() {
    ImageEditorSettings s;
    const TpubConfig ini = imageSetIni();
    s.penColour = imaging::ColourFromText(
        ini.ReadString(QStringLiteral("lcolor"), QStringLiteral("color"), QStringLiteral("clgreen")),
        QColor(0, 128, 0));
    // Keeps a hand-edited file within the range of the width box: 25 becomes 10, and 0 becomes 1.
    s.penWidth = std::clamp(ini.ReadInteger(QStringLiteral("line"), QStringLiteral("width"), 1), 1, 10);
    // Anything but exactly "0" opens maximised, a missing entry included.
    s.openMaximised = ini.ReadString(QStringLiteral("open"), QStringLiteral("stydle"), QStringLiteral("1")) !=
                      QLatin1String("0");
    // The font file: the font's description on the first line, its colour on the second.
    QFile bin(imageSetBin());
    // Without the file, font and font colour stay at the defaults of the structure.
    if (bin.open(QIODevice::ReadOnly)) {
        const QStringList lines = QString::fromUtf8(bin.readAll()).split(QLatin1Char('\n'));
        QFont f;
        // A description Qt cannot parse leaves the default font; the colour on the next line is
        // still read.
        if (!lines.isEmpty() && f.fromString(lines.at(0).trimmed()))
            s.font = f;
        if (lines.size() > 1)
            s.fontColour = imaging::ColourFromText(lines.at(1), Qt::black);
    }
    return s;
}

void ImageEditorSettings::WritePenColour(const QColor& c) {
    imageSetIni().WriteString(QStringLiteral("lcolor"), QStringLiteral("color"), imaging::ColourToText(c));
}

void ImageEditorSettings::WritePenWidth(int w) {
    imageSetIni().WriteString(QStringLiteral("line"), QStringLiteral("width"), QString::number(w));
}

// The key is spelled "stydle" in Read as well. Changing it in one place alone would lose the
// stored choice.
void ImageEditorSettings::WriteOpenMaximised(bool maximised) {
    imageSetIni().WriteString(QStringLiteral("open"), QStringLiteral("stydle"),
                              maximised ? QStringLiteral("1") : QStringLiteral("0"));
}

// The order of the two lines is what Read relies on. A failed write goes to the day log and is not
// reported to the caller.
void ImageEditorSettings::WriteFont(const QFont& f, const QColor& colour) {
    const QString text = f.toString() + QLatin1Char('\n') + imaging::ColourToText(colour) + QLatin1Char('\n');
    QString error;
    if (!SaveWholeFile(imageSetBin(), text.toUtf8(), &error))
        DayLogWrite(error);
}

Timagedisposalform::Timagedisposalform(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("imagedisposalform"));
    setWindowTitle(QStringLiteral("图像处理"));
    // Adds to the existing flags, so the dialog keeps its usual frame and close button.
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowMinimizeButtonHint);
    // Must precede buildControls, which shows the stored colour, width and font on its buttons.
    m_settings = ImageEditorSettings::Read();
    buildControls();
    resize(1100, 760);
}

// Makes a button without a parent; the group that lays it out takes it over. With resetsProgress
// the bar returns to 0 once the action has finished, since the view may have moved it meanwhile.
QPushButton* Timagedisposalform::button(const char* name, const QString& caption, const QString& hint,
                                        std::function<void()> action, bool resetsProgress) {
    auto* b = new QPushButton(caption);
    b->setObjectName(QString::fromLatin1(name));
    if (!hint.isEmpty())
        b->setToolTip(hint);
    // The progress bar is created after the tool panel, so the handler reads m_progress at the
    // click and must not capture its value here.
    connect(b, &QPushButton::clicked, this, [this, action, resetsProgress] {
        action();
        if (resetsProgress)
            m_progress->setValue(0);
    });
    return b;
}

QWidget* Timagedisposalform::buildToolPanel() {
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("ToolPanel"));
    panel->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(panel, &QWidget::customContextMenuRequested, this, [this, panel](const QPoint& pos) {
        QMenu menu(this);
        QAction* max = menu.addAction(QStringLiteral("默认最大化打开"));
        QAction* normal = menu.addAction(QStringLiteral("以正常窗口打开"));
        // Returns null when the menu is dismissed; then nothing is written.
        QAction* chosen = menu.exec(panel->mapToGlobal(pos));
        if (chosen == max || chosen == normal)
            Guarded(this, QStringLiteral("保存图像编辑设置"),
                    [&] { ImageEditorSettings::WriteOpenMaximised(chosen == max); });
    });
    auto* v = new QVBoxLayout(panel);
    v->setContentsMargins(4, 4, 4, 4);
    v->setSpacing(4);

    // Puts the widgets two to a row, in list order: the sixth has index 5 and lands in row 2,
    // column 1, both counted from 0. The box is returned for callers that need more than the
    // layout.
    auto group = [&](const char* name, const QString& title, const QList<QWidget*>& widgets) {
        auto* g = new QGroupBox(title);
        g->setObjectName(QString::fromLatin1(name));
        auto* grid = new QGridLayout(g);
        grid->setContentsMargins(4, 4, 4, 4);
        grid->setSpacing(3);
        for (int i = 0; i < widgets.size(); ++i)
            grid->addWidget(widgets.at(i), i / 2, i % 2);
        v->addWidget(g);
        return g;
    };

    group("GroupInOut", QStringLiteral("输入/输出"),
          {button(
               "RzBitBtn1", QStringLiteral("另打开"), {}, [this] { OpenOther(); }, true),
           button(
               "RzBitBtn2", QStringLiteral("另存为"), {}, [this] { SaveAs(); }, true)});

    group("GroupTools", QStringLiteral("工具"),
          {button(
               "RzBitBtn3", QStringLiteral("放大"), {}, [this] { ZoomIn(); }, true),
           button(
               "RzBitBtn4", QStringLiteral("缩小"), {}, [this] { ZoomOut(); }, true),
           button(
               "RzBitBtn5", QStringLiteral("伽玛矫正"), QStringLiteral("用RGB矫正图像"),
               [this] { m_view->gamma(2.0); }, true),
           button(
               "RzBitBtn6", QStringLiteral("左旋90度"), {}, [this] { m_view->rotate90(false); }, true),
           button(
               "RzBitBtn7", QStringLiteral("右旋90度"), {}, [this] { m_view->rotate90(true); }, true),
           button(
               "RzBitBtn8", QStringLiteral("灰度图像"), {}, [this] { m_view->toGrey(); }, true),
           button(
               "RzBitBtn9", QStringLiteral("裁剪图像"), {}, [this] { Crop(); }, true),
           button(
               "RzBitBtn10", QStringLiteral("调整图像"), QStringLiteral("进入高级图像处理"),
               [this] { AdjustPicture(); }, true),
           button(
               "RzBitBtn28", QStringLiteral("适合窗口"), {}, [this] { m_view->zoomToFit(); }, true),
           button(
               "RzBitBtn31", QStringLiteral("原始大小"), {}, [this] { m_view->setZoom(100); }, true)});

    // Returns the click action for a tool. The tool is captured by value because the action runs
    // long after this call has ended.
    auto selectTool = [this](ImageView::Tool t) { return [this, t] { m_view->setTool(t); }; };
    group("GroupSelect", QStringLiteral("选择"),
          {button("RzBitBtn19", QStringLiteral("矩形选择"), {}, selectTool(ImageView::Tool::RectSelect)),
           button("RzBitBtn20", QStringLiteral("椭圆选择"), {}, selectTool(ImageView::Tool::EllipseSelect)),
           button("RzBitBtn21", QStringLiteral("多边形选择"), {}, selectTool(ImageView::Tool::PolygonSelect)),
           button("RzBitBtn22", QStringLiteral("复制选区"), {}, [this] { CopySelection(); }),
           button("RzBitBtn23", QStringLiteral("粘贴选区"), {}, [this] { m_view->mergeObjects(); }),
           button("RzBitBtn11", QStringLiteral("移动图片"), {}, selectTool(ImageView::Tool::Pan)),
           button("RzBitBtn12", QStringLiteral("还原鼠标正常功能"), {}, [this] { NormalTool(); }),
           button("RzBitBtn13", QStringLiteral("取消选区"), {}, [this] { m_view->removeSelection(); }),
           button("RzBitBtn14", QStringLiteral("绳索选择"), {},
                  [this] {
                      m_view->removeSelection();
                      m_view->setTool(ImageView::Tool::Lasso);
                  }),
           button("RzBitBtn15", QStringLiteral("魔棒选择"), {}, selectTool(ImageView::Tool::MagicWand))});

    // Pen settings.
    m_colourButton = new QToolButton;
    m_colourButton->setObjectName(QStringLiteral("RzButton1"));
    m_colourButton->setToolTip(QStringLiteral("颜色"));
    m_colourButton->setFixedSize(40, 26);
    connect(m_colourButton, &QToolButton::clicked, this, [this] { ChoosePenColour(); });
    showPenColour();
    m_widthSpin = new QSpinBox;
    m_widthSpin->setObjectName(QStringLiteral("RzSpinEdit1"));
    m_widthSpin->setRange(1, 10);
    // Set before the signal is connected, so building the panel does not write the width back to
    // the file.
    m_widthSpin->setValue(m_settings.penWidth);
    m_widthSpin->setToolTip(QStringLiteral("线宽"));
    // Stores the width on every change. It reaches the view when a drawing tool is next chosen,
    // because drawTool hands over the style at that moment.
    connect(m_widthSpin, &QSpinBox::valueChanged, this, [this](int w) {
        m_settings.penWidth = w;
        Guarded(this, QStringLiteral("保存图像编辑设置"), [w] { ImageEditorSettings::WritePenWidth(w); });
    });
    m_fontButton = new QToolButton;
    m_fontButton->setObjectName(QStringLiteral("RzButton2"));
    m_fontButton->setText(QStringLiteral("A"));
    m_fontButton->setToolTip(QStringLiteral("字体"));
    m_fontButton->setFixedSize(40, 26);
    {
        // Shows the chosen font at a fixed 12 points, so that a large size still fits the small
        // button.
        QFont shown = m_settings.font;
        shown.setPointSize(12);
        m_fontButton->setFont(shown);
    }
    connect(m_fontButton, &QToolButton::clicked, this, [this] { ChooseFont(); });

    QGroupBox* marks =
        group("GroupMark", QStringLiteral("标注"),
              {button("RzBitBtn16", QStringLiteral("直线"), QStringLiteral("直线"),
                      [this] { drawTool(ObjectKind::Line, false); }),
               button("RzBitBtn17", QStringLiteral("任意曲线"), QStringLiteral("任意曲线"),
                      [this] { drawTool(ObjectKind::Curve, true); }),
               button("RzBitBtn18", QStringLiteral("矩形"), QStringLiteral("矩形"),
                      [this] { drawTool(ObjectKind::Box, true); }),
               button("RzBitBtn24", QStringLiteral("椭圆"), QStringLiteral("椭圆"),
                      [this] { drawTool(ObjectKind::Ellipse, true); }),
               button("RzBitBtn26", QStringLiteral("文本框"), QStringLiteral("带底色的文本框标注"),
                      [this] { drawTool(ObjectKind::TextBox, true); }),
               button("RzBitBtn27", QStringLiteral("文字"), QStringLiteral("不带底色和文本框的标注"),
                      [this] { drawTool(ObjectKind::Text, true); }),
               button("RzBitBtn33", QStringLiteral("箭头标注"), QStringLiteral("带箭头的文字标注"),
                      [this] { StartArrowLabel(); }),
               button("RzBitBtn34", QStringLiteral("角度"), QStringLiteral("标注角度"),
                      [this] { drawTool(ObjectKind::Angle, true); }),
               button("RzBitBtn35", QStringLiteral("隐藏/显示"), QStringLiteral("隐藏/显示所有标注"),
                      [this] { ToggleObjectsVisible(); }),
               button("RzBitBtn32", QStringLiteral("选择标注"), QStringLiteral("还原标注选择功能"),
                      [this] {
                          m_view->removeSelection();
                          m_view->setTool(ImageView::Tool::ObjectSelect);
                      }),
               m_colourButton, m_widthSpin, m_fontButton});
    marks->setToolTip(QStringLiteral("标注"));
    // The filter recognises the box by its object name "GroupMark"; renaming the group would
    // silently disable the click on it.
    marks->installEventFilter(this);

    auto* del = new QToolButton;
    del->setObjectName(QStringLiteral("RzMenuToolbarButton1"));
    del->setText(QStringLiteral("删除标注"));
    del->setToolTip(QStringLiteral("删除标注"));
    // The button has two parts: a click on its face deletes the selected annotations, the arrow
    // opens the menu with both kinds of deletion.
    del->setPopupMode(QToolButton::MenuButtonPopup);
    del->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto* delMenu = new QMenu(del);
    QAction* delSelected = delMenu->addAction(QStringLiteral("删除选中的标注"));
    delSelected->setObjectName(QStringLiteral("DeleteSelectedObjects"));
    QAction* delAll = delMenu->addAction(QStringLiteral("清除所有标注"));
    delAll->setObjectName(QStringLiteral("DeleteAllObjects"));
    del->setMenu(delMenu);
    connect(del, &QToolButton::clicked, this, [this] { m_view->removeSelectedObjects(); });
    connect(delSelected, &QAction::triggered, this, [this] { m_view->removeSelectedObjects(); });
    connect(delAll, &QAction::triggered, this, [this] { m_view->removeAllObjects(); });
    group("GroupMeasure", QStringLiteral("测量"),
          {del,
           button("RzBitBtn36", QStringLiteral("长度测量"), QStringLiteral("长度测量"),
                  [this] { drawTool(ObjectKind::Ruler, false); }),
           button("RzBitBtn38", QStringLiteral("面积测量"), QStringLiteral("面积测量"),
                  [this] { drawTool(ObjectKind::Area, true); }),
           button("RzBitBtn40", QStringLiteral("较准测量尺"), QStringLiteral("较准测量尺"),
                  [this] { StartCalibration(); })});

    m_saveButton =
        button("RzBitBtn41", QStringLiteral("保存"), QStringLiteral("保存修改"), [this] { Save(); });
    // The holder follows the main window's editing state; the button itself whether a file is in hand.
    m_saveHolder = new QWidget;
    auto* holderLayout = new QHBoxLayout(m_saveHolder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    holderLayout->addWidget(m_saveButton);
    group("GroupPanel", QString(),
          {button(
               "RzBitBtn29", QStringLiteral("重新装载"), {}, [this] { Reload(); }, true),
           button(
               "RzBitBtn30", QStringLiteral("撤消"), {}, [this] { Undo(); }, true),
           button(
               "RzBitBtn25", QStringLiteral("确认"), QStringLiteral("将所有图层保存到背景图中"),
               [this] { Confirm(); }, true),
           m_saveHolder,
           button("RzBitBtn42", QStringLiteral("返回"), QStringLiteral("关闭图像处理,返回报告编辑"),
                  [this] { close(); })});
    v->addStretch(1);
    // The save button follows the main window's editing state.
    m_saveHolder->setEnabled(EditAllowed());
    RegisterEditingControl(m_saveHolder);
    // Stays off until updateSaveButton finds both a file and a picture.
    m_saveButton->setEnabled(false);
    return panel;
}

// The view is made first because both rulers and the signal connections need it.
void Timagedisposalform::buildControls() {
    m_view = new ImageView;
    m_view->setObjectName(QStringLiteral("ImageView1"));
    m_view->setBackgroundBrush(kEditorBackground);
    auto* top = new imaging::RulerBar(m_view, Qt::Horizontal);
    top->setObjectName(QStringLiteral("RulerTop"));
    auto* left = new imaging::RulerBar(m_view, Qt::Vertical);
    left->setObjectName(QStringLiteral("RulerLeft"));
    auto* viewArea = new QWidget;
    auto* grid = new QGridLayout(viewArea);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->addWidget(top, 0, 1);
    grid->addWidget(left, 1, 0);
    grid->addWidget(m_view, 1, 1);

    auto* scroll = new QScrollArea;
    scroll->setWidget(buildToolPanel());
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The panel does not scroll sideways, so its full width is reserved, plus 20 pixels to leave
    // room for the vertical scroll bar.
    scroll->setFixedWidth(scroll->widget()->sizeHint().width() + 20);

    auto* status = new QStatusBar;
    status->setObjectName(QStringLiteral("RzStatusBar1"));
    status->setSizeGripEnabled(false);
    m_position = new QLabel(QStringLiteral("Current: (0, 0)"));
    m_position->setObjectName(QStringLiteral("RzStatusPane1"));
    m_position->setMinimumWidth(180);
    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("RzProgressStatus1"));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setMaximumWidth(240);
    status->addWidget(m_position);
    status->addWidget(m_progress);

    auto* h = new QHBoxLayout;
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(scroll);
    h->addWidget(viewArea, 1);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(2, 2, 2, 0);
    v->setSpacing(0);
    v->addLayout(h, 1);
    v->addWidget(status);

    connect(m_view, &ImageView::mousePicturePosition, this, [this](QPoint p) {
        m_position->setText(QStringLiteral("Current: (%1, %2)").arg(p.x()).arg(p.y()));
    });
    // The view's progress goes straight to the bar; setting it back to 0 is left to the buttons,
    // FormShow and Save.
    connect(m_view, &ImageView::progress, m_progress, &QProgressBar::setValue);
    connect(m_view, &ImageView::selectionChanged, this, &Timagedisposalform::onSelectionChanged);
    connect(m_view, &ImageView::objectPlaced, this, &Timagedisposalform::onObjectPlaced);
}

bool Timagedisposalform::eventFilter(QObject* watched, QEvent* event) {
    // A click on the group "标注" itself (not on one of its buttons) picks the object-selection tool.
    if (event->type() == QEvent::MouseButtonPress && watched->objectName() == QLatin1String("GroupMark")) {
        m_view->viewport()->setCursor(Qt::CrossCursor);
        m_view->removeSelection();
        m_view->setTool(ImageView::Tool::ObjectSelect);
        // Ends the press here, so the group box does not handle it as well.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void Timagedisposalform::showPenColour() {
    m_colourButton->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: 1px solid #404040; }")
                                      .arg(m_settings.penColour.name()));
}

// Takes a snapshot of the settings. Later changes of colour, width or font do not reach a tool
// already handed to the view.
imaging::ObjectStyle Timagedisposalform::currentStyle() const {
    imaging::ObjectStyle s;
    s.pen = m_settings.penColour;
    s.width = m_settings.penWidth;
    s.font = m_settings.font;
    s.fontColour = m_settings.fontColour;
    return s;
}

// With normalFirst the view gets the cross cursor and the rectangle tool before the drawing tool;
// without it the selection is dropped and the cursor stays as it is.
void Timagedisposalform::drawTool(ObjectKind kind, bool normalFirst) {
    if (normalFirst)
        NormalTool();
    else
        m_view->removeSelection();
    // Comes last, since NormalTool sets the rectangle tool and would otherwise replace the drawing
    // tool.
    m_view->setDrawTool(kind, currentStyle());
}

// Called for every real showing of the dialog. Without a path the picture is left alone, and just
// the bar and the tool are reset.
void Timagedisposalform::FormShow() {
    if (!m_picturePath.isEmpty()) {
        // The editor is reused across examinations: a picture that does not load leaves nothing of
        // the one before, and no file to save over.
        QString error;
        m_view->removeAllObjects();
        if (m_view->loadFile(m_picturePath, &error)) {
            m_editedFile = m_picturePath;
            m_view->zoomToFit();
        } else {
            m_editedFile.clear();
            sd::ShowStandardError(error, this);
        }
        // The state after loading is the reference for isModified, so it is recorded once the load
        // has been tried.
        markSaved();
        updateSaveButton();
    }
    m_progress->setValue(0);
    m_view->setTool(ImageView::Tool::Pan);
}

void Timagedisposalform::updateSaveButton() {
    // Both are needed: a name to write to and a picture to write.
    m_saveButton->setEnabled(!m_editedFile.isEmpty() && !m_view->picture().isNull());
}

void Timagedisposalform::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Spontaneous show events come from the window system, for instance on restoring a minimised
    // window. Loading then would throw away the work in progress.
    if (!e->spontaneous()) {
        // The dialog object is reused, so the answer given at the last closing must not count for
        // this one.
        m_closeAsked = false;
        FormShow();
    }
}

void Timagedisposalform::markSaved() {
    // The cache key identifies the picture's content, so no second copy is needed for the
    // comparison.
    m_savedKey = m_view->picture().cacheKey();
}

bool Timagedisposalform::isModified() const {
    // Annotations not yet merged leave the picture's key unchanged, so they are counted
    // separately.
    return m_view->picture().cacheKey() != m_savedKey || !m_view->objects().isEmpty();
}

// Returns true when the dialog may close. There are two questions: with saving possible, yes, no
// or cancel; otherwise a plain warning that the changes will be lost.
bool Timagedisposalform::askCloseWhenModified() {
    if (!isModified())
        return true;
    if (m_saveButton->isEnabled()) {
        const auto answer = sd::prompts().message(
            this, QMessageBox::Question, QStringLiteral("图像处理"), QStringLiteral("图像已修改，是否保存?"),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
        // Closing depends on the result: a failed save keeps the dialog open with the work still
        // in it.
        if (answer == QMessageBox::Yes)
            return Save();
        return answer == QMessageBox::No;
    }
    return sd::AskYesNo(QStringLiteral("图像已修改，尚未保存，确定返回吗?"), QStringLiteral("图像处理"),
                        this);
}

void Timagedisposalform::closeEvent(QCloseEvent* e) {
    if (!m_closeAsked && !askCloseWhenModified()) {
        e->ignore();
        return;
    }
    // Set before the base class runs, because QDialog::closeEvent calls reject(), which would put
    // the same question again.
    m_closeAsked = true;
    QDialog::closeEvent(e);
}

void Timagedisposalform::reject() {
    // Escape and the window's close button end here too.
    if (!m_closeAsked && !askCloseWhenModified())
        return;
    // Whichever of reject and closeEvent comes first asks, and the flag spares the operator the
    // second question.
    m_closeAsked = true;
    QDialog::reject();
}

// Brings another picture into the editor but leaves m_editedFile and the saved key alone. Save
// therefore still writes to the file the editor was opened with, and the new picture counts as a
// change.
void Timagedisposalform::OpenOther() {
    const QString path = sd::prompts().openFile(
        this, QStringLiteral("另打开"), QFileInfo(m_editedFile).absolutePath(), imaging::PictureOpenFilter());
    if (path.isEmpty())
        return;
    QString error;
    if (!m_view->loadFile(path, &error))
        sd::ShowStandardError(error, this);
    updateSaveButton();
}

void Timagedisposalform::SaveAs() {
    // Merges first, so the annotations are part of the written copy. The saved key is not renewed,
    // since a copy elsewhere does not save the edited file.
    Confirm();
    imaging::SavePictureAs(m_view, this, QFileInfo(m_editedFile).absolutePath());
}

void Timagedisposalform::ZoomIn() {
    // The zoom is in percent, 100 being the original size, and grows by 50 a click: 100, 150, 200.
    m_view->setZoom(m_view->zoom() + 50);
}

void Timagedisposalform::ZoomOut() {
    if (m_view->zoom() >= 50)
        m_view->setZoom(m_view->zoom() - 50);
}

void Timagedisposalform::Crop() {
    if (!m_view->cropToSelection())
        sd::ShowMessage(QStringLiteral("请先择选择要剪切的图像区域!"), this);
}

void Timagedisposalform::AdjustPicture() {
    imaging::AdjustDialog dlg(m_view->picture(), this);
    // The picture in the view is changed after the dialog has been accepted; cancelling leaves it
    // as it was.
    if (dlg.exec() == QDialog::Accepted)
        m_view->adjust(dlg.adjustment());
}

void Timagedisposalform::CopySelection() {
    if (!m_view->hasSelection()) {
        sd::ShowMessage(QStringLiteral("请先择选择要复制的图像区域!"), this);
        return;
    }
    // The copy becomes an object over the picture, and mergeObjects later makes it part of the
    // picture. That is what the paste button calls.
    m_view->copySelectionToObject();
}

// The common starting point for other actions: cross cursor, no selection, rectangle tool. Callers
// that want another tool must set it afterwards.
void Timagedisposalform::NormalTool() {
    m_view->viewport()->setCursor(Qt::CrossCursor);
    m_view->removeSelection();
    m_view->setTool(ImageView::Tool::RectSelect);
}

// Goes back to the file on disk and drops annotations and unsaved changes without asking. Nothing
// happens when no file is in hand.
void Timagedisposalform::Reload() {
    if (m_editedFile.isEmpty())
        return;
    QString error;
    m_view->removeAllObjects();
    if (!m_view->loadFile(m_editedFile, &error))
        sd::ShowStandardError(error, this);
    // The reloaded picture is the new reference, so closing right afterwards asks nothing.
    markSaved();
    updateSaveButton();
}

void Timagedisposalform::Undo() {
    m_view->undo();
}

// Draws the annotations into the picture. SaveAs and Save call it first, because they write the
// picture.
void Timagedisposalform::Confirm() {
    NormalTool();
    m_view->mergeObjects();
}

// Returns true once the file is written. The closing question uses the result to decide whether
// the dialog may go.
bool Timagedisposalform::Save() {
    // The method is also called from askCloseWhenModified, so it checks for itself and does not
    // count on a click on an enabled button.
    if (!m_saveButton->isEnabled() || m_editedFile.isEmpty())
        return false;
    // Annotations become part of the picture before writing. They stay merged even if the write
    // then fails.
    Confirm();
    QString error;
    // A JPEG keeps the quality it was written at, so saving again loses nothing more. The picture
    // is written beside the file and renamed over it, so a failed save keeps the still.
    const bool ok = m_view->saveFile(m_editedFile, &error, imaging::JpegQualityOfFile(m_editedFile));
    m_progress->setValue(0);
    if (!ok) {
        sd::ShowStandardError(error, this);
        return false;
    }
    // Reached after a successful write; on failure the old key stays, so the work still counts as
    // unsaved.
    markSaved();
    // The result is not used: the local file is saved even when the upload does not start, and
    // UploadEditedStill logs that case.
    UploadEditedStill(m_editedFile);
    Q_EMIT imageFileSaved(m_editedFile);
    return true;
}

// True means that the upload was started, not that it has arrived.
bool UploadEditedStill(const QString& path) {
    // Only a still of an examination folder below the local image root has a place on the service.
    const QString rel = StudyFolderOfFile(stationValues().TSavePath.local, path);
    // A picture from elsewhere is an ordinary case and is not logged.
    if (rel.isEmpty())
        return false;
    if (!RunFerrylinkUpload(rel, path)) {
        DayLogWrite(QStringLiteral("图像处理: 上传没有启动 ") + path);
        return false;
    }
    return true;
}

void Timagedisposalform::StartArrowLabel() {
    // Dropped before the question, so the selection is gone even if the operator cancels; the tool
    // stays as it was.
    m_view->removeSelection();
    QString text = QStringLiteral(" ");
    if (!sd::prompts().input(this, QStringLiteral("请输入标注内容"), m_lastLabel, text, false))
        return;
    m_lastLabel = text;
    // The arrow label needs its text before drawing begins, as the tool takes it along. Text boxes
    // work the other way round and ask once they are placed.
    m_view->setDrawTool(ObjectKind::ArrowLabel, currentStyle(), text);
}

// Handles the two kinds that need a text after placing; the other kinds are complete as drawn.
void Timagedisposalform::onObjectPlaced(imaging::AnnotationItem* item) {
    if (item->kind() != ObjectKind::TextBox && item->kind() != ObjectKind::Text)
        return;
    // The text of a text object is asked for when the object is placed.
    QString text;
    if (!sd::prompts().input(this, QStringLiteral("请输入标注内容"), QString(), text, false) ||
        text.isEmpty()) {
        // Cancelled or empty input leaves no blank object behind. The item is gone when this
        // handler returns, so code emitting the signal must not use it afterwards.
        delete item;
        return;
    }
    item->setText(text);
}

// Arms the calibration: the next selection dragged in the view is taken as the measured distance
// and ends in onSelectionChanged.
void Timagedisposalform::StartCalibration() {
    m_view->setTool(ImageView::Tool::RectSelect);
    m_calibrating = true;
}

void Timagedisposalform::onSelectionChanged() {
    // The signal comes for ordinary selections too, and may come when one is removed; neither is a
    // calibration stroke.
    if (!m_calibrating || !m_view->hasSelection())
        return;
    // Cleared before the dialogs open, so a further selection signal during them or from
    // removeSelection below does not start a second round.
    m_calibrating = false;
    QString text;
    if (!sd::prompts().input(this, QStringLiteral("较准测量尺"), QStringLiteral("请输入实际距离(mm)"), text,
                             false))
        text.clear();
    if (!text.isEmpty()) {
        sd::ShowMessage(text, this);
        // The two end points of the drag give the reference distance; the typed millimetres say
        // how long it really is.
        const QLineF drag = m_view->lastSelectionDrag();
        const imaging::CalibrationResult r =
            imaging::Calibrate(imaging::CalibrationReference(drag.p1(), drag.p2()), text);
        if (r.ok) {
            // Assigned through the reference the view returns. The items are then repainted one by
            // one, so lengths already shown follow the new scale.
            m_view->scale() = r.scale;
            for (imaging::AnnotationItem* i : m_view->objects())
                i->update();
        } else {
            sd::ShowError(r.error, QString(), this);
        }
    }
    // Done after success, error and cancel alike: the calibration stroke disappears and the ruler
    // is ready for measuring.
    m_view->removeSelection();
    m_view->setDrawTool(ObjectKind::Ruler, currentStyle());
}

void Timagedisposalform::ToggleObjectsVisible() {
    m_view->setObjectsVisible(!m_view->objectsVisible());
}

void Timagedisposalform::ChoosePenColour() {
    const QColor c = QColorDialog::getColor(m_settings.penColour, this, QStringLiteral("颜色"));
    // An invalid colour means the dialog was cancelled; colour and file stay as they are.
    if (!c.isValid())
        return;
    m_settings.penColour = c;
    showPenColour();
    Guarded(this, QStringLiteral("保存图像编辑设置"), [&c] { ImageEditorSettings::WritePenColour(c); });
}

// The dialog picks no colour. The font colour read at the start is passed along when writing,
// because the file is rewritten whole and would lose its second line.
void Timagedisposalform::ChooseFont() {
    bool ok = false;
    const QFont f = QFontDialog::getFont(&ok, m_settings.font, this, QStringLiteral("字体"));
    if (ok) {
        m_settings.font = f;
        QFont shown = f;
        shown.setPointSize(12);
        m_fontButton->setFont(shown);
    }
    // The font file is written after the dialog whether it was confirmed or not.
    ImageEditorSettings::WriteFont(m_settings.font, m_settings.fontColour);
}

// Creates the dialog at the first call and returns the same one later. It has no parent, so it
// outlives the windows that open it.
Timagedisposalform* imagedisposalform() {
    if (!g_editor)
        g_editor = new Timagedisposalform;
    return g_editor;
}

// Hands out the shared dialog as a plain QObject; a second call does not create a second editor.
QObject* CreateImageEditor() {
    return imagedisposalform();
}

// Returns when the editor is closed, since exec runs its own event loop. When the editor is
// already visible it returns at once, and the new path is not taken.
void OpenImageEditor(const QString& path, QWidget* parent) {
    Timagedisposalform* editor = imagedisposalform();
    if (editor->isVisible())
        return; // already open; a second trigger does not nest another modal loop
    Q_UNUSED(parent);
    // Must be set before exec: showing the dialog triggers FormShow, which loads this path.
    editor->setPicturePath(path);
    if (editor->openMaximised()) {
        // The size also holds where no window manager maximises.
        if (QScreen* screen = QGuiApplication::primaryScreen())
            editor->setGeometry(screen->availableGeometry());
        editor->setWindowState(editor->windowState() | Qt::WindowMaximized);
    } else {
        // The dialog may still be maximised from an earlier opening, so that state is removed
        // before size and position are set.
        editor->setWindowState(editor->windowState() & ~Qt::WindowMaximized);
        editor->resize(1100, 760);
        // Centred after resizing, because the offset is taken from the dialog's own rectangle.
        if (QScreen* screen = QGuiApplication::primaryScreen())
            editor->move(screen->availableGeometry().center() - editor->rect().center());
    }
    editor->exec();
}
