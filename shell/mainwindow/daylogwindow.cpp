/*
 * Shows a day log in a read-only text window and decides when that window is needed. ViewTodayLog
 * first rules out a missing log folder and a missing file, then tries OpenTodayLog, and creates
 * the window only if that reports failure. The constructor does all the reading once, so lines
 * logged later do not appear in an open window.
 */
#include "shell/mainwindow/daylogwindow.h"

#include "core/daylog.h"
#include "core/routines.h"
#include "core/textencoding.h"
#include "platform/seams.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

DayLogWindow::DayLogWindow(const QString& file, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("DayLogWindow"));
    // The window deletes itself on closing, so it must be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("日志 - ") + QDir::toNativeSeparators(file));
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("DayLogText"));
    m_text->setAccessibleName(QStringLiteral("日志内容"));
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    QFile f(file);
    QByteArray bytes;
    bool cut = false;
    if (f.open(QIODevice::ReadOnly)) {
        if (f.size() > kShownBytes) {
            // Only the tail is read, which bounds the memory used: of a 5 MB file the first 1 MB
            // is skipped.
            f.seek(f.size() - kShownBytes);
            cut = true;
        }
        bytes = f.readAll();
        // A line cut at the start is left out, so that no half character shows.
        if (cut && bytes.indexOf('\n') >= 0)
            bytes = bytes.mid(bytes.indexOf('\n') + 1);
    }
    QString text = DecodeTextFile(bytes).text;
    // The file stays open until the constructor ends, so a closed one here means that opening
    // failed; the reason then takes the place of the text.
    if (!f.isOpen())
        text = QStringLiteral("日志无法读取: %1\n%2").arg(QDir::toNativeSeparators(file), f.errorString());
    else if (cut)
        text = QStringLiteral("(日志较长，只显示最后 %1 MB)\n").arg(kShownBytes / (1024 * 1024)) + text;
    m_text->setPlainText(text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("关闭"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    auto* v = new QVBoxLayout(this);
    v->addWidget(m_text, 1);
    v->addWidget(buttons);
    resize(900, 600);
    // The newest lines are at the end.
    m_text->verticalScrollBar()->setValue(m_text->verticalScrollBar()->maximum());
}

QString DayLogWindow::Text() const {
    return m_text->toPlainText();
}

void ViewTodayLog(QWidget* parent) {
    // An empty folder means that logging is off, so there is no file name to look for.
    if (DayLogDir().isEmpty()) {
        sd::ShowMessage(QStringLiteral("没有设置日志文件夹([log] path)，不写日志。"), parent);
        return;
    }
    const QString file = DayLogFileName();
    if (!QFileInfo::exists(file)) {
        sd::ShowMessage(QStringLiteral("今天还没有日志: ") + QDir::toNativeSeparators(file), parent);
        return;
    }
    if (OpenTodayLog())
        return;
    // No program of the desktop opens it: shown here.
    auto* w = new DayLogWindow(file, parent);
    // Shown without blocking the caller; no pointer is kept because the window frees itself.
    w->show();
}
