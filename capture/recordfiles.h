// The recording files of an examination folder, without any window: where a recording goes and
// under which name, the elapsed-time text, the list the playback page shows and the name of a still
// taken from playback.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// The folder of the examination's recordings: localRoot and the relative CurrentStudyFolder
// ("\yyyy\mm\dd\hhmmsszzz") as a native path. Empty when there is no examination folder (an empty
// or unsafe relative folder): nothing may then be written into the image root itself.
QString RecordingFolder(const QString& localRoot, const QString& studyFolder);

// The extension of the recording form's file for a card type: 0, 4, 5 ".wmv"; 1, 3 ".avi"; 6 ".mp4".
// Empty for the WDM card (2), which names its own files, and for an unknown type.
QString RecordingExtensionForCard(int cardType);

// folder/hhmmss + extension for the start time, or hhmmss_2 + extension, _3 ... when a recording of
// the same second is there already: a new recording never replaces an earlier file.
QString NewRecordingFile(const QString& folder, const QDateTime& start, const QString& extension);

// hh:mm:ss of the seconds from start to now (0 when now lies before start); hours grow past 23.
QString RecordingElapsedText(const QDateTime& start, const QDateTime& now);

// The recordings of folder as the playback list shows them: files of the folder itself whose
// extension is one of RecordingListExtensions() (without regard to case), sorted by name.
QStringList ListRecordings(const QString& folder);
// "avi", "wmv", "mp4" and "mkv" (the WDM card records Matroska here).
const QStringList& RecordingListExtensions();
// The open dialog's filter.
QString RecordingFileFilter();

// Free space a recording needs on its disk: below it a recording does not start and a running one
// is stopped while its file can still be closed. Tests set their own.
qint64 RecordingMinimumFreeBytes();
void SetRecordingMinimumFreeBytes(qint64 bytes);
// The operator's text when the disk of folder has less free space than that; empty when it has
// enough (or its space cannot be read).
QString RecordingSpaceShortage(const QString& folder);

// The recordings that are being written, kept in a list in the program folder so that one cut
// off by a crash is found and mended at the next start.
void NoteRecordingStarted(const QString& file);
// A recording that ended as it should: off the list.
void NoteRecordingEnded(const QString& file);
// A recording that stopped without its end written (a full disk, a file-size limit, a failed
// write): it stays on the list, or goes back on it, and is mended like a crashed one.
void NoteRecordingUnfinished(const QString& file);
QStringList UnfinishedRecordings();
// Mends every listed recording (blocking: run it off the user-interface thread) and takes it off the
// list; one line of outcome per file for the day log. A recording whose disk has less free space
// than its own size and RecordingMinimumFreeBytes() stays on the list for a later start.
QStringList RepairUnfinishedRecordings();
