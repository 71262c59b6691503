// The examination in hand's one "changed since the last save" state, as a document keeps its
// modified flag: every editor that writes into the examination (a field, a memo, a grid table, a
// print tile, a caption, a marker, a picker, an item tick ...) tells it through Edited(); what loads
// the examination into the window runs inside a LoadScope and tells nothing; only a save of that
// examination that succeeded clears it. It counts edits against the count the last save started
// from, so an edit made while a save runs stays unsaved. The save button shows it; the save-first
// step, the quit question and every opening ask it. It belongs to one StudyId and starts afresh when
// another examination, or none, comes into hand.
//
// Picture work the operator asked for is part of it and waits for the save that commits it: print
// tiles cleared (their report pictures go at the save) and stills marked for deletion. Dropping the
// changes drops that work too: nothing is removed from the folder before a save.
#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

class RecordChanges : public QObject {
    Q_OBJECT
public:
    // The examination the state belongs to (the examination in hand, -1 for none).
    int StudyId() const;
    // True while something was changed in the examination in hand that no save has written yet.
    bool Changed() const;

    // The one way an editor tells of a change it made to the examination in hand. Ignored while a
    // load runs, while an opening runs, without the edit-allowed flag and with nothing in hand.
    void Edited();

    // While one lives, the window is being filled from the examination (an opening, a reload after a
    // save, the tiles of an opened examination): what changes on screen is no edit.
    class LoadScope {
    public:
        LoadScope();
        ~LoadScope();
        LoadScope(const LoadScope&) = delete;
        LoadScope& operator=(const LoadScope&) = delete;
    };
    bool Loading() const { return m_loading > 0; }

    // ---- pending picture work ----
    // Print tile n (1 to 16) was emptied by the operator: its report picture goes at the save.
    // A picture placed in it again takes that back.
    void ClearPrintTile(int n);
    void FillPrintTile(int n);
    bool PrintTileCleared(int n) const;
    // A still of the strip marked for deletion at the save (or taken back).
    void MarkStillDeleted(const QString& file, bool deleted);
    bool StillMarkedDeleted(const QString& file) const;
    QStringList StillsToDelete() const;

    // What a save takes with it, read when it starts.
    struct Snapshot {
        int studyId = -1;
        qint64 edits = 0;
        QSet<int> clearedTiles;
        QStringList stills;
    };
    Snapshot Take() const;
    // The save of snapshot succeeded: what it carried is saved. Edits and picture work that came
    // after it stay pending. stillsLeft are the stills the save could not delete (they stay marked).
    void Saved(const Snapshot& saved, const QStringList& stillsLeft = {});
    // The operator chose to drop the changes (the record shows the stored examination again).
    void Discard();

Q_SIGNALS:
    // After every edit, save, drop and change of the examination in hand: the save button follows.
    void stateChanged();

private:
    friend RecordChanges& RecordEdits();
    RecordChanges() = default;
    // True when the state is the examination in hand's; another one (or none) in hand means the
    // state kept belongs to an examination that left.
    bool current() const;
    // The state follows the examination in hand: another one (or none) starts it afresh.
    void follow();
    // An edit counts now: nothing loads or opens, the edit right is held, an examination is in hand.
    bool accepting();

    int m_studyId = -1;
    qint64 m_edits = 0;
    qint64 m_savedEdits = 0;
    QSet<int> m_clearedTiles;
    QStringList m_stills;
    int m_loading = 0;
};

// The one state of the examination in hand.
RecordChanges& RecordEdits();
