/*
 * Builds the settings page for the report's paper size and print switches. The label
 * Lab_Default_Rpt holds the working paper size: TabSheet1Show loads it from memory, a click on a
 * radio button changes it, and both push buttons read it. A chosen size therefore stays
 * provisional until RzBitBtn19Click stores it, while the check boxes bring their own key and
 * setter.
 */
#include "shell/setup/setupreport.h"

#include "core/mainvalues.h"
#include "shell/setup/setupcontrols.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The position here is also the button id and the index used by RepSelectClick. The loops and the
// range check use a literal 3, so a new size needs those changed as well.
const char* const kPapers[] = {"A4", "B5", "16K"};

} // namespace

TReportSheetPage::TReportSheetPage(TSystemSetUpForm* form) : SetupPage(form, QStringLiteral("TabSheet1")) {
    RepSelect = new QGroupBox(QStringLiteral("纸张类型"), this);
    RepSelect->setObjectName(QStringLiteral("RepSelect"));
    RepSelectItems = new QButtonGroup(this);
    auto* papers = new QHBoxLayout(RepSelect);
    for (int i = 0; i < 3; ++i) {
        auto* b = new QRadioButton(QString::fromLatin1(kPapers[i]), RepSelect);
        b->setObjectName(QStringLiteral("RepSelect%1").arg(i));
        // The explicit id makes idClicked deliver the table index. Without it the group would
        // assign negative ids, which RepSelectClick ignores.
        RepSelectItems->addButton(b, i);
        papers->addWidget(b);
    }
    Lab_Default_Rpt = new QLabel(this);
    Lab_Default_Rpt->setObjectName(QStringLiteral("Lab_Default_Rpt"));
    Lab_Default_Rpt->setAccessibleName(QStringLiteral("默认纸张"));
    RzBitBtn19 = SetupButton(this, "RzBitBtn19", QStringLiteral("设为默认"));
    RzBitBtn18 = SetupButton(this, "RzBitBtn18", QStringLiteral("修改报告格式"));

    // Captured by the setters below, which run after the constructor has ended; the settings
    // object must outlive the page.
    MainSettings& s = mainSettings();
    const QString paper = QStringLiteral("PrinterPaper");
    Check_Wysiwyg = SettingCheckBox(this, "Check_Wysiwyg", QStringLiteral("启用Wysiwyg功能"), paper,
                                    QStringLiteral("wysiwyg"), [&s](bool on) { s.PaperWysiwyg = on; });
    Check_DontPrintBiaoZhu =
        SettingCheckBox(this, "Check_DontPrintBiaoZhu", QStringLiteral("不打印标注图示图片"), paper,
                        QStringLiteral("DontDisplayBiaoZhu"), [&s](bool on) { s.DontDisplayDiagram = on; });
    // Hidden from the operator, but still created and filled, since TabSheet1Show uses it like the
    // others.
    Check_DontPrintBiaoZhu->hide();
    CheckB_ShowPrintDialog = SettingCheckBox(
        this, "CheckB_ShowPrintDialog", QStringLiteral("打印时显示打印机选择对话框"), QStringLiteral("Print"),
        QStringLiteral("showDialog"), [&s](bool on) { s.PrintShowDialog = on; });
    // Ticked: print at once, without the preview.
    CheckB_DontShowPrintView = SettingCheckBox(
        this, "CheckB_DontShowPrintView", QStringLiteral("直接打印，不显示预览"), QStringLiteral("Print"),
        QStringLiteral("showPrintView"), [&s](bool on) { s.PrintShowPreview = on; });
    auto* note = new QLabel(QStringLiteral("启用后报告中的格式文本按已安装的打印机排版。个别机器上启用后"
                                           "检查所见只显示一行或不显示，此时请关闭此功能。"),
                            this);
    note->setObjectName(QStringLiteral("WysiwygNote"));
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: #a00000;"));

    auto* paperRow = new QHBoxLayout;
    paperRow->addWidget(RepSelect);
    auto* defaults = new QVBoxLayout;
    auto* current = new QHBoxLayout;
    current->addWidget(new QLabel(QStringLiteral("默认纸张:"), this));
    current->addWidget(Lab_Default_Rpt);
    current->addStretch(1);
    defaults->addLayout(current);
    auto* keys = new QHBoxLayout;
    keys->addWidget(RzBitBtn19);
    keys->addWidget(RzBitBtn18);
    keys->addStretch(1);
    defaults->addLayout(keys);
    paperRow->addLayout(defaults, 1);
    auto* v = new QVBoxLayout(this);
    v->addLayout(paperRow);
    v->addWidget(Check_Wysiwyg);
    v->addWidget(note);
    v->addWidget(Check_DontPrintBiaoZhu);
    v->addWidget(CheckB_ShowPrintDialog);
    v->addWidget(CheckB_DontShowPrintView);
    v->addStretch(1);

    // idClicked comes from a user's click and not from setChecked, so TabSheet1Show can select a
    // button without going through RepSelectClick.
    connect(RepSelectItems, &QButtonGroup::idClicked, this, &TReportSheetPage::RepSelectClick);
    connect(RzBitBtn19, &QPushButton::clicked, this, &TReportSheetPage::RzBitBtn19Click);
    connect(RzBitBtn18, &QPushButton::clicked, this, &TReportSheetPage::RzBitBtn18Click);
}

void TReportSheetPage::TabSheet1Show() {
    const MainSettings& s = mainSettings();
    // Case is ignored because RepSelectClick produces lower-case names: a stored "a4" has to find
    // the button "A4". A size outside the table checks no button, though the label below still
    // shows it.
    for (int i = 0; i < 3; ++i)
        if (QString::fromLatin1(kPapers[i]).compare(s.PaperSize, Qt::CaseInsensitive) == 0)
            RepSelectItems->button(i)->setChecked(true);
    Lab_Default_Rpt->setText(s.PaperSize);
    ShowChecked(Check_Wysiwyg, s.PaperWysiwyg);
    ShowChecked(Check_DontPrintBiaoZhu, s.DontDisplayDiagram);
    ShowChecked(CheckB_ShowPrintDialog, s.PrintShowDialog);
    ShowChecked(CheckB_DontShowPrintView, s.PrintShowPreview);
}

// Changes the label alone; id 2, for example, shows "16k". The range check also keeps a negative
// id away from the table.
void TReportSheetPage::RepSelectClick(int item) {
    if (item >= 0 && item < 3)
        Lab_Default_Rpt->setText(QString::fromLatin1(kPapers[item]).toLower());
}

// Stores the size shown in the label and makes it the one in force once the write has succeeded.
// After a failure the label keeps the choice, so the button can be pressed again.
void TReportSheetPage::RzBitBtn19Click() {
    const QString paper = Lab_Default_Rpt->text();
    if (WriteSetupKeys(this, [&](const TpubConfig& c) {
            c.WriteString(QStringLiteral("PrinterPaper"), QStringLiteral("paper"), paper);
        }))
        mainSettings().PaperSize = paper;
}

// Opens the template designer with the size in the label, which may be one just clicked and not
// yet saved as default.
void TReportSheetPage::RzBitBtn18Click() {
    // The type the main window works on, not one chosen on the page "检查设置".
    form()->host().DesignReportTemplate(this, examTypeValues().CurrentExamType, Lab_Default_Rpt->text());
}

// Hands the page out as a SetupPage, so callers depend on the base class alone.
SetupPage* BuildReportSheetPage(TSystemSetUpForm* form) {
    return new TReportSheetPage(form);
}
