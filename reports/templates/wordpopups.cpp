/*
 * Filters phrases and words by a search text and offers the matches in two frameless windows that
 * paste the chosen one into a report memo. Search texts and word entries come from the one shared
 * WordPopupValues object, so they have to be set before a refresh method is called. The base
 * window turns Enter or a left click on an item into choose(), which each subclass maps to its
 * paste method. That method picks the memo by Tag, so SetMemos and Tag come before the choice.
 */
#include "reports/templates/wordpopups.h"

#include "core/mainvalues.h"
#include "core/pubconfig.h"
#include "core/textencoding.h"
#include "reports/templates/phrasetree.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

WordPopupValues& wordPopupValues() {
    static WordPopupValues v;
    return v;
}

QString DictionaryFileName(const QString& appDir, const QString& examType) {
    return PhraseTreeFileName(appDir, examType, QStringLiteral("智能词库"));
}

// *exists is false for an empty name and for a file that cannot be opened, which tells both from
// an empty file. "a\r\nb\r\n" loses its CRs, splits into "a", "b" and "", and the last piece is
// dropped; blank lines further up stay.
QStringList ReadDictionaryLines(const QString& file, bool* exists) {
    QFile f(file);
    const bool open = !file.isEmpty() && f.open(QIODevice::ReadOnly);
    if (exists)
        *exists = open;
    if (!open)
        return {};
    QString text = DecodeTextFile(f.readAll()).text;
    text.remove(QLatin1Char('\r'));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

namespace {
void addOnce(QStringList& out, const QString& s) {
    if (!s.isEmpty() && !out.contains(s, Qt::CaseInsensitive))
        out << s;
}
} // namespace

QStringList DictionaryMatches(const QStringList& lines, const QString& search) {
    QStringList out;
    for (const QString& l : lines)
        if (l.contains(search, Qt::CaseSensitive))
            addOnce(out, l);
    return out;
}

// A match anywhere in an entry yields all of its words, not only the matching ones. "#a|b|c;"
// loses its marker, splits into "a", "b" and "c;", and the last piece loses its closing character,
// which gives a, b, c.
QStringList WordListWords(const QStringList& entries, const QString& search) {
    QStringList out;
    for (const QString& entry : entries) {
        if (!entry.contains(search))
            continue;
        const QStringList pieces = entry.mid(1).split(QLatin1Char('|'));
        for (int i = 0; i + 1 < pieces.size(); ++i)
            addOnce(out, pieces[i]);
        // The last piece can be empty, as for the entry "#"; min then chops nothing.
        addOnce(out, pieces.last().chopped(std::min<qsizetype>(1, pieces.last().size())));
    }
    return out;
}

// ---- windows ----

WordPopupBase::WordPopupBase(QWidget* parent) : QDialog(parent) {
    // No caption bar; on top of the other windows.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(3, 3, 3, 3);
    List = new QListWidget;
    List->setObjectName(QStringLiteral("ListBox1"));
    List->installEventFilter(this);
    List->viewport()->installEventFilter(this);
    v->addWidget(List);
}

// With 25 items of 15 pixels the list shows 20 rows: 20 * 15 + 5 = 305, and the window is 315
// high. For an empty list sizeHintForRow gives -1, so the row height falls back to 15.
void WordPopupBase::FitToItems() {
    int width = 60;
    const QFontMetrics fm(List->font());
    for (int i = 0; i < List->count(); ++i)
        width = std::max(width, fm.horizontalAdvance(List->item(i)->text()) + 24);
    const int rowHeight = std::max(15, List->sizeHintForRow(0));
    const int listHeight = std::min(List->count(), 20) * rowHeight + 5;
    List->setFixedSize(width + 2, listHeight);
    setFixedSize(width + 2 + 6, listHeight + 10);
}

void WordPopupBase::paintEvent(QPaintEvent* e) {
    QDialog::paintEvent(e);
    QPainter p(this);
    p.setPen(QColor(230, 117, 26));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

bool WordPopupBase::eventFilter(QObject* watched, QEvent* e) {
    if (watched == List && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            choose();
            return true;
        }
    }
    // Mouse events reach the viewport, not the list, and their position is already in the
    // coordinates itemAt expects. A release beside the items falls through.
    if (watched == List->viewport() && e->type() == QEvent::MouseButtonRelease) {
        auto* m = static_cast<QMouseEvent*>(e);
        if (m->button() == Qt::LeftButton && List->itemAt(m->position().toPoint())) {
            List->setCurrentItem(List->itemAt(m->position().toPoint()));
            choose();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

namespace {
// paste() takes its text from the clipboard, so the clipboard's former contents are replaced, also
// when the memo is missing or read-only.
void pasteInto(QPlainTextEdit* memo, const QString& text) {
    QApplication::clipboard()->setText(text);
    if (memo && !memo->isReadOnly())
        memo->paste();
}
} // namespace

Tcikuform::Tcikuform(QWidget* parent) : WordPopupBase(parent) {
    setObjectName(QStringLiteral("cikuform"));
    setWindowTitle(QStringLiteral("调出词库"));
}

void Tcikuform::RefreshDictionary() {
    List->clear();
    const QStringList lines =
        ReadDictionaryLines(DictionaryFileName(AppDir(), examTypeValues().CurrentExamType));
    List->addItems(DictionaryMatches(lines, wordPopupValues().DictionarySearchText));
    if (List->count() > 0)
        List->setCurrentRow(0);
    FitToItems();
}

void Tcikuform::PasteChosenPhrase() {
    // A Tag other than kTagDiagnosis means findings here, while PasteChosenWord falls back to
    // diagnosis.
    if (QListWidgetItem* item = List->currentItem())
        pasteInto(Tag == kTagDiagnosis ? m_memos.diagnosis : m_memos.findings, item->text());
    accept();
}

TSelectForm::TSelectForm(QWidget* parent) : WordPopupBase(parent) {
    setObjectName(QStringLiteral("SelectForm"));
    setWindowOpacity(240 / 255.0);
}

// Leaves the choice of the first row to showEvent, so the list is filled before the window is
// shown.
void TSelectForm::RefreshWordList() {
    List->clear();
    const WordPopupValues& v = wordPopupValues();
    List->addItems(WordListWords(v.WordListEntries, v.WordListSearchText));
    FitToItems();
}

void TSelectForm::showEvent(QShowEvent* e) {
    WordPopupBase::showEvent(e);
    List->setFocus();
    if (List->count() > 0)
        List->setCurrentRow(0);
}

void TSelectForm::PasteChosenWord() {
    if (QListWidgetItem* item = List->currentItem()) {
        QPlainTextEdit* memo = Tag == kTagFindings ? m_memos.findings : m_memos.diagnosis;
        if (memo)
            memo->setFocus();
        pasteInto(memo, item->text());
    }
    hide();
}

namespace {
QPointer<Tcikuform> g_ciku;
QPointer<TSelectForm> g_select;
} // namespace

// The QPointer empties itself if the window is destroyed, and the next call makes a new one.
Tcikuform* cikuform() {
    if (!g_ciku)
        g_ciku = new Tcikuform;
    return g_ciku;
}

TSelectForm* SelectForm() {
    if (!g_select)
        g_select = new TSelectForm;
    return g_select;
}

QObject* CreateWordPopup() {
    return SelectForm();
}

QObject* CreateDictionaryPopup() {
    return cikuform();
}
