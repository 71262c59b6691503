// The two frameless pop-up lists that complete words in the main window's report memos: the
// dictionary pop-up (lines of mod/<type>-智能词库.txt holding the text before the caret) and the
// word pop-up (words of "|"-joined entries). Both are made once at start-up and live until the end.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QStringList>

class QListWidget;
class QPlainTextEdit;

// ---- widget-free parts ----

// Program-wide texts of the pop-ups.
struct WordPopupValues {
    QString DictionarySearchText; // set by the diagnosis memo before the dictionary refresh
    QStringList WordListEntries;  // "#a|b|c;": a marker, words joined by "|", a closing character
    QString WordListSearchText;
};
WordPopupValues& wordPopupValues();

// mod/<type>-智能词库.txt; empty for a type that could leave mod/.
QString DictionaryFileName(const QString& appDir, const QString& examType);
// The lines of a dictionary file (UTF-8, else GB18030); none when it is missing.
QStringList ReadDictionaryLines(const QString& file, bool* exists = nullptr);
// The lines holding search (exact, case-sensitive), in file order, each once (letter case aside);
// empty lines are left out.
QStringList DictionaryMatches(const QStringList& lines, const QString& search);
// The words of the entries holding search, in order, each once (letter case aside).
QStringList WordListWords(const QStringList& entries, const QString& search);

// ---- the windows ----

// What the pop-ups paste into, as the main window lends them its memos. The tags of the two
// pop-ups run the other way round, as the memos set them.
struct ReportMemos {
    QPointer<QPlainTextEdit> findings;  // N_sj
    QPointer<QPlainTextEdit> diagnosis; // N_zd
};

class WordPopupBase : public QDialog {
    Q_OBJECT
public:
    explicit WordPopupBase(QWidget* parent);
    QListWidget* List = nullptr;
    int Tag = 0;
    void SetMemos(const ReportMemos& memos) { m_memos = memos; }
    // Height and width to fit the items.
    void FitToItems();

protected:
    void paintEvent(QPaintEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    virtual void choose() = 0;
    ReportMemos m_memos;
};

class Tcikuform : public WordPopupBase {
    Q_OBJECT
public:
    static constexpr int kTagFindings = 0;
    static constexpr int kTagDiagnosis = 1;
    explicit Tcikuform(QWidget* parent = nullptr);
    // The lines of the type's dictionary holding DictionarySearchText.
    void RefreshDictionary();
    // Pastes the chosen line into the tagged memo (replacing its selection) and closes.
    void PasteChosenPhrase();

protected:
    void choose() override { PasteChosenPhrase(); }
};

class TSelectForm : public WordPopupBase {
    Q_OBJECT
public:
    static constexpr int kTagDiagnosis = 0;
    static constexpr int kTagFindings = 1;
    explicit TSelectForm(QWidget* parent = nullptr);
    void RefreshWordList();
    void PasteChosenWord();

protected:
    void showEvent(QShowEvent* e) override;
    void choose() override { PasteChosenWord(); }
};

// The standing pop-ups (made on first use when start-up has not made them).
Tcikuform* cikuform();
TSelectForm* SelectForm();
QObject* CreateWordPopup();
QObject* CreateDictionaryPopup();
