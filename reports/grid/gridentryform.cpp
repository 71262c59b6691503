/*
 * Runs the entry window, which has one sheet widget for two tables and so must swap them in and
 * out. The Tag property holds the mode, and index 0 or 1 in m_changed, m_kept and m_unreadable
 * stands for the same two tables. Opening goes through FormShow(), which drops the former state
 * and loads the print table; the switch buttons go through showTable() and change the mode only
 * when it succeeds. Both ways of saving ask maySave() first and write with saveTable(), which
 * clears the table's changed flag.
 */
#include "reports/grid/gridentryform.h"

#include "core/paths.h"
#include "core/pubconfig.h"
#include "platform/seams.h"
#include "reports/grid/gridwidget.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScopeGuard>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("表格录入-打印表格");

void colour(QPushButton* b, bool red) {
    QPalette p = b->palette();
    p.setColor(QPalette::ButtonText, red ? Qt::red : Qt::black);
    b->setPalette(p);
    b->setProperty("captionColour", red ? QStringLiteral("red") : QStringLiteral("black"));
}

} // namespace

TFullGridForm::TFullGridForm(FullGridHost host, QWidget* parent) : QDialog(parent), m_host(std::move(host)) {
    setObjectName(QStringLiteral("TFullGridForm"));
    setWindowTitle(QStringLiteral("表格录入"));
    setProperty("Tag", 1);
    CE = new gridsheet::GridSheetWidget(this);
    CE->setObjectName(QStringLiteral("CE"));
    auto button = [this](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    sb_base = button("sb_base", QStringLiteral("基本信息"));
    sb_print = button("sb_print", QStringLiteral("打印信息"));
    sb_save = button("sb_save", QStringLiteral("保存"));
    SB_cePrint = button("SB_cePrint", QStringLiteral("打印"));
    auto* panel = new QVBoxLayout;
    for (QPushButton* b : {sb_base, sb_print, sb_save, SB_cePrint})
        panel->addWidget(b);
    panel->addStretch(1);
    auto* h = new QHBoxLayout(this);
    h->addWidget(CE, 1);
    h->addLayout(panel);
    colour(sb_base, false);
    colour(sb_print, false);

    // Only the operator's typing counts: a table put into the sheet is not a change.
    connect(CE, &gridsheet::GridSheetWidget::edited, this, [this] { m_changed[mode() == 0 ? 0 : 1] = true; });
    connect(sb_base, &QPushButton::clicked, this, [this] { sb_baseClick(); });
    connect(sb_print, &QPushButton::clicked, this, [this] { sb_printClick(); });
    connect(sb_save, &QPushButton::clicked, this, [this] { sb_saveClick(); });
    connect(SB_cePrint, &QPushButton::clicked, this, [this] { SB_cePrintClick(); });
}

// folder() and examType() are called without a test, so the host must set both; the other three
// functions of FullGridHost may be left unset. With no folder open an empty XML path goes to
// LoadGridTable(). keepOnFailure decides what a failed load leaves: on a switch the sheet stays as
// it was, on opening it is emptied and the error is kept, which makes saveTable() refuse this
// table.
bool TFullGridForm::loadTable(gridsheet::GridTable table, bool keepOnFailure) {
    const QString folder = m_host.folder();
    gridsheet::GridSheet sheet;
    const gridsheet::GridLoad load =
        gridsheet::LoadGridTable(&sheet, folder.isEmpty() ? QString() : gridsheet::ExamGridFiles(folder, table).xml,
                            gridsheet::GridTemplateFile(AppDir(), m_host.examType(), table));
    if (load.source == gridsheet::GridSource::Failed) {
        sd::ShowStandardError(load.error, this);
        if (keepOnFailure)
            return false;
        // Opening the window: what the sheet showed before belongs to another examination.
        CE->setSheet(gridsheet::GridSheet());
        m_unreadable[index(table)] = load.error;
        return false;
    }
    CE->setSheet(sheet);
    m_unreadable[index(table)].clear();
    return true;
}

void TFullGridForm::setMode(int mode, bool colourBase) {
    setProperty("Tag", mode);
    colour(sb_print, mode == 1);
    if (colourBase)
        colour(sb_base, mode == 0);
    setWindowTitle(kCaption);
}

bool TFullGridForm::showTable(gridsheet::GridTable table) {
    // The mode still names the table shown, since the callers set the new one only after this
    // returns true.
    const int from = mode() == 0 ? 0 : 1;
    const int to = index(table);
    // The shown table's own button keeps what was typed, as does a switch to the other table.
    if (from == to && m_changed[to])
        return true;
    // The two tables differ here, as the same-table case returned above. The typed sheet comes
    // back from m_kept instead of the file, and the shown one takes its turn there.
    if (m_changed[to]) {
        m_kept[from] = CE->sheet();
        CE->setSheet(m_kept[to]);
        m_kept[to] = gridsheet::GridSheet();
        return true;
    }
    // The shown sheet is copied before loadTable() overwrites the widget. It is stored only if it
    // was typed into; an unchanged table is loaded again at the next switch.
    const gridsheet::GridSheet shown = CE->sheet();
    if (!loadTable(table, true))
        return false;
    if (from != to)
        m_kept[from] = m_changed[from] ? shown : gridsheet::GridSheet();
    return true;
}

bool TFullGridForm::sb_baseClick() {
    if (!showTable(gridsheet::GridTable::Info))
        return false;
    setMode(0, true);
    return true;
}

bool TFullGridForm::sb_printClick() {
    if (!showTable(gridsheet::GridTable::Print))
        return false;
    setMode(1, true);
    return true;
}

void TFullGridForm::FormShow() {
    // Each opening starts from the examination's files.
    m_changed[0] = m_changed[1] = false;
    m_kept[0] = m_kept[1] = gridsheet::GridSheet();
    m_unreadable[0].clear();
    m_unreadable[1].clear();
    loadTable(gridsheet::GridTable::Print, false);
    setMode(1, false);
}

bool TFullGridForm::HasUnsavedTables() const {
    return m_changed[0] || m_changed[1];
}

void TFullGridForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, such as after the window was minimised;
    // reloading then would throw away what was typed.
    if (!event->spontaneous())
        FormShow();
}

bool TFullGridForm::maySave() {
    if (m_host.folder().isEmpty()) {
        sd::ShowError(QStringLiteral("没有打开的病例"), windowTitle(), this);
        return false;
    }
    if (QString refusal; m_host.stands && !m_host.stands(&refusal)) {
        sd::ShowWarning(refusal, windowTitle(), this);
        return false;
    }
    return true;
}

bool TFullGridForm::saveTable(gridsheet::GridTable table, const gridsheet::GridSheet& sheet) {
    // The load on opening failed for this table and the widget was given an empty sheet, so
    // writing it would replace a file whose contents were not shown.
    if (const QString& unreadable = m_unreadable[index(table)]; !unreadable.isEmpty()) {
        sd::ShowError(QStringLiteral("表格文件无法读取，未保存:\n") + unreadable, windowTitle(), this);
        return false;
    }
    QString error;
    if (!gridsheet::SaveGridTable(sheet, gridsheet::ExamGridFiles(m_host.folder(), table), &error)) {
        sd::ShowError(error, windowTitle(), this);
        return false;
    }
    m_changed[index(table)] = false;
    return true;
}

bool TFullGridForm::sb_saveClick() {
    if (m_busy)
        return false;
    // The message boxes below let events through, so a second click could arrive before the first
    // save ends; the guard clears the flag on each return path.
    m_busy = true;
    auto done = qScopeGuard([this] { m_busy = false; });
    if (!maySave())
        return false;
    const gridsheet::GridTable table = mode() == 0 ? gridsheet::GridTable::Info : gridsheet::GridTable::Print;
    if (!saveTable(table, CE->sheet()))
        return false;
    if (m_host.refreshMainSheets)
        m_host.refreshMainSheets();
    sd::ShowInfo(QStringLiteral("保存成功!"), windowTitle(), this);
    setWindowTitle(kCaption);
    return true;
}

bool TFullGridForm::saveUnsavedTables() {
    if (m_busy || !maySave())
        return false;
    m_busy = true;
    auto done = qScopeGuard([this] { m_busy = false; });
    const int shown = mode() == 0 ? 0 : 1;
    bool saved = false;
    for (const gridsheet::GridTable table : {gridsheet::GridTable::Info, gridsheet::GridTable::Print}) {
        const int i = index(table);
        if (!m_changed[i])
            continue;
        // The shown table is taken from the widget, since m_kept serves the other one. saveTable()
        // clears the flag of each table it writes, so after a failure on the second one a retry
        // writes only that one.
        if (!saveTable(table, i == shown ? CE->sheet() : m_kept[i]))
            return false;
        saved = true;
    }
    if (saved && m_host.refreshMainSheets)
        m_host.refreshMainSheets();
    return true;
}

void TFullGridForm::reject() {
    if (HasUnsavedTables()) {
        const auto answer = sd::prompts().message(
            this, QMessageBox::Question, windowTitle(), QStringLiteral("表格已修改，是否保存?"),
            QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
        if (answer == QMessageBox::Cancel || (answer == QMessageBox::Save && !saveUnsavedTables()))
            return;
    }
    QDialog::reject();
}

void TFullGridForm::Dismiss() {
    m_changed[0] = m_changed[1] = false;
    QDialog::reject();
}

void TFullGridForm::SB_cePrintClick() {
    // A save that fails or is already running stops here, before the window closes or the preview
    // opens.
    if (!sb_saveClick())
        return;
    close();
    if (m_host.printPreview)
        m_host.printPreview();
}
