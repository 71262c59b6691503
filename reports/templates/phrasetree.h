// Phrase tree files: one per examination type and field below mod/, a tree of short phrases, one
// node a line in depth-first order, each line indented by its depth. Widget-free, so the pad, the
// dictionary and the main window's pages share one reader and writer.
#pragma once

#include "core/textencoding.h"
#include "core/wholefile.h"

#include <QList>
#include <QString>

struct PhraseTreeLine {
    int depth = 0;
    QString title;
    bool operator==(const PhraseTreeLine&) const = default;
};

struct PhraseTreeParse {
    QList<PhraseTreeLine> lines; // the nodes read, depth-first
    bool complete = true;        // false: reading stopped at a line too deep
    int badLine = 0;             // that line, counted from 1
};

// Each leading TAB or space counts one level; the first line is top-level; a line more than one
// level deeper than the node before it stops the reading (the nodes before it stay). An empty line
// is a top-level node with an empty title. CR LF and LF both end a line.
PhraseTreeParse ParsePhraseTree(const QString& text);
// One line per node, indented with TABs, each line ended by CR LF.
QString PhraseTreeText(const QList<PhraseTreeLine>& lines);

// The title a fresh tree file holds.
inline const QString kFreshPhraseTreeTitle = QStringLiteral("模板");

// mod/<examType>-<name>.txt below appDir (found without regard to case); empty when the type or the
// name is blank. Each part is taken in its safe form (PhraseTreeFileNamePart).
QString PhraseTreeFileName(const QString& appDir, const QString& examType, const QString& name);
// text as a part of a file name in mod/: "/" and "\" become their full-width forms "／" and "＼", a
// control character becomes "_"; everything else stays.
QString PhraseTreeFileNamePart(const QString& text);

// One tree file as read: loading creates a missing file first, and a tree that did not load whole
// is never written back, so a bad line cannot cut the file off there.
class PhraseTreeFile {
public:
    PhraseTreeFile() = default;
    explicit PhraseTreeFile(QString path) : m_path(std::move(path)) {}

    QString Path() const { return m_path; }
    // Creates the file holding "模板" when missing (UTF-8), then reads it. False when the file
    // cannot be created or read (*error says so, the tree is empty) or stopped at a bad line
    // (*error names the line; Lines() holds what was read before it).
    bool Load(QString* error = nullptr);
    const QList<PhraseTreeLine>& Lines() const { return m_lines; }
    bool Loaded() const { return m_loaded; }
    bool Complete() const { return m_complete; }

    // Writes lines in the encoding the file was read in, through the whole-file save. Refused when
    // the tree did not load whole (the file is left as it was; *error says so) or the file is gone
    // (nothing is written, no error: the tree is saved only where its file exists). Lines equal to
    // those loaded are not written (another editor's later change stays). When someone else wrote
    // the file since it was loaded, nothing is written and *changedElsewhere is set (*error names
    // the file): the tree is one file for every window and room that shows it.
    bool Save(const QList<PhraseTreeLine>& lines, QString* error = nullptr, bool* changedElsewhere = nullptr);

private:
    QString m_path;
    QList<PhraseTreeLine> m_lines;
    TextFileEncoding m_encoding = TextFileEncoding::Utf8;
    FileStamp m_stamp; // the file as loaded (or as this editor last saved it)
    bool m_loaded = false;
    bool m_complete = false;
};

// The refusal of a save after a partial load.
QString PhraseTreeLeftAsItWasText(const QString& path);
