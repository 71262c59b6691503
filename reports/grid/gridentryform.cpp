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

    connect(sb_base, &QPushButton::clicked, this, [this] { sb_baseClick(); });
    connect(sb_print, &QPushButton::clicked, this, [this] { sb_printClick(); });
    connect(sb_save, &QPushButton::clicked, this, [this] { sb_saveClick(); });
    connect(SB_cePrint, &QPushButton::clicked, this, [this] { SB_cePrintClick(); });
}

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
        m_unreadable = load.error;
        return false;
    }
    CE->setSheet(sheet);
    m_unreadable.clear();
    return true;
}

void TFullGridForm::setMode(int mode, bool colourBase) {
    setProperty("Tag", mode);
    colour(sb_print, mode == 1);
    if (colourBase)
        colour(sb_base, mode == 0);
    setWindowTitle(kCaption);
}

bool TFullGridForm::sb_baseClick() {
    if (!loadTable(gridsheet::GridTable::Info, true))
        return false;
    setMode(0, true);
    return true;
}

bool TFullGridForm::sb_printClick() {
    if (!loadTable(gridsheet::GridTable::Print, true))
        return false;
    setMode(1, true);
    return true;
}

void TFullGridForm::FormShow() {
    loadTable(gridsheet::GridTable::Print, false);
    setMode(1, false);
}

void TFullGridForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

bool TFullGridForm::sb_saveClick() {
    if (m_busy)
        return false;
    m_busy = true;
    auto done = qScopeGuard([this] { m_busy = false; });
    const QString folder = m_host.folder();
    if (folder.isEmpty()) {
        sd::ShowError(QStringLiteral("没有打开的病例"), windowTitle(), this);
        return false;
    }
    if (QString refusal; m_host.stands && !m_host.stands(&refusal)) {
        sd::ShowWarning(refusal, windowTitle(), this);
        return false;
    }
    if (!m_unreadable.isEmpty()) {
        sd::ShowError(QStringLiteral("表格文件无法读取，未保存:\n") + m_unreadable, windowTitle(), this);
        return false;
    }
    const gridsheet::GridTable table = mode() == 0 ? gridsheet::GridTable::Info : gridsheet::GridTable::Print;
    QString error;
    if (!gridsheet::SaveGridTable(CE->sheet(), gridsheet::ExamGridFiles(folder, table), &error)) {
        sd::ShowError(error, windowTitle(), this);
        return false;
    }
    if (m_host.refreshMainSheets)
        m_host.refreshMainSheets();
    sd::ShowInfo(QStringLiteral("保存成功!"), windowTitle(), this);
    setWindowTitle(kCaption);
    return true;
}

void TFullGridForm::SB_cePrintClick() {
    if (!sb_saveClick())
        return;
    close();
    if (m_host.printPreview)
        m_host.printPreview();
}
