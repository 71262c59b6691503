/*
 * Tracks unsaved changes to the examination in hand: an edit counter, cleared print tiles and
 * pictures marked for deletion. Calls that record a change pass through accepting(), which first
 * moves the state to the current examination with follow(); const queries use current() instead
 * and report no changes when the state belongs to another one. Take() and Saved() bracket a save,
 * so that edits made in between stay pending.
 */
#include "core/recordchanges.h"

#include "core/examinhand.h"
#include "core/rights.h"

#include <algorithm>

RecordChanges& RecordEdits() {
    static RecordChanges* state = [] {
        auto* s = new RecordChanges;
        QObject::connect(&ExamInHandChanges(), &ExamInHandNotifier::changed, s, [s] {
            // The state moves first, so listeners of stateChanged already see the new examination
            // without the old changes.
            s->follow();
            Q_EMIT s->stateChanged();
        });
        return s;
    }();
    return *state;
}

bool RecordChanges::current() const {
    return m_studyId >= 0 && m_studyId == ExamInHand().StudyId();
}

void RecordChanges::follow() {
    if (m_studyId == ExamInHand().StudyId())
        return;
    m_studyId = ExamInHand().StudyId();
    m_edits = m_savedEdits = 0;
    m_clearedTiles.clear();
    m_stills.clear();
}

int RecordChanges::StudyId() const {
    return current() ? m_studyId : ExamInHand().StudyId();
}

bool RecordChanges::Changed() const {
    return current() && (m_edits != m_savedEdits || !m_clearedTiles.isEmpty() || !m_stills.isEmpty());
}

bool RecordChanges::accepting() {
    follow();
    return !Loading() && m_studyId >= 0 && !ExamInHand().Opening() && EditAllowed();
}

void RecordChanges::Edited() {
    if (!accepting())
        return;
    ++m_edits;
    Q_EMIT stateChanged();
}

RecordChanges::LoadScope::LoadScope() {
    // A count, not a flag, so that scopes may nest.
    ++RecordEdits().m_loading;
}

RecordChanges::LoadScope::~LoadScope() {
    --RecordEdits().m_loading;
}

void RecordChanges::ClearPrintTile(int n) {
    if (!accepting())
        return;
    m_clearedTiles.insert(n);
    Edited();
}

void RecordChanges::FillPrintTile(int n) {
    if (accepting())
        m_clearedTiles.remove(n);
}

bool RecordChanges::PrintTileCleared(int n) const {
    return current() && m_clearedTiles.contains(n);
}

void RecordChanges::MarkStillDeleted(const QString& file, bool deleted) {
    if (file.isEmpty() || !accepting())
        return;
    // Taken out first, so a file marked twice is listed once.
    m_stills.removeAll(file);
    if (deleted)
        m_stills << file;
    Edited();
}

bool RecordChanges::StillMarkedDeleted(const QString& file) const {
    return current() && m_stills.contains(file);
}

QStringList RecordChanges::StillsToDelete() const {
    return current() ? m_stills : QStringList();
}

RecordChanges::Snapshot RecordChanges::Take() const {
    Snapshot s;
    if (!current())
        return s;
    s.studyId = m_studyId;
    s.edits = m_edits;
    s.clearedTiles = m_clearedTiles;
    s.stills = m_stills;
    return s;
}

void RecordChanges::Saved(const Snapshot& saved, const QStringList& stillsLeft) {
    if (!current() || saved.studyId != m_studyId)
        return;
    // With 5 edits in the snapshot and a sixth made during the save, 6 against 5 keeps Changed()
    // true. max() stops an older snapshot from lowering the count.
    m_savedEdits = std::max(m_savedEdits, saved.edits);
    m_clearedTiles -= saved.clearedTiles;
    // Files named in stillsLeft stay marked for deletion.
    for (const QString& file : saved.stills)
        if (!stillsLeft.contains(file))
            m_stills.removeAll(file);
    Q_EMIT stateChanged();
}

void RecordChanges::Discard() {
    follow();
    m_savedEdits = m_edits;
    m_clearedTiles.clear();
    m_stills.clear();
    Q_EMIT stateChanged();
}
