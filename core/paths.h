// Paths of the program folder and of examination folders.
#pragma once

#include <QDateTime>
#include <QString>

// True when rel names an examination folder strictly below the image roots: "\yyyy\mm\dd\<name>"
// (either separator, one at the end allowed), with four, two and two digits and a name that is
// neither "." nor ".." (a subfolder of it likewise), and no control character anywhere. The root itself ("",
// "\", ".", "\.\") and any other form are no examination folder: nothing is deleted, copied or sent for them.
bool IsStudyFolderText(const QString& rel);
// The message for a folder text that IsStudyFolderText refuses, naming it.
QString StudyFolderRefusal(const QString& rel);
// A relative folder as stored and sent ("\yyyy\mm\dd\hhmmsszzz", either separator) made into a
// native path below root. Empty when rel is no examination folder (IsStudyFolderText).
QString StudyFolderPath(const QString& root, const QString& rel);
// The relative folder of a new examination made at t: "\yyyy\mm\dd\hhmmsszzz", followed by "_" and
// studyId when that is above 0, so that no two examinations share one; a further "_<n>" when
// attempt is above 1 (a folder of that name was found on disk already).
QString NewStudyFolderName(const QDateTime& t, int studyId, int attempt = 1);
// The relative folder ("\yyyy\mm\dd\hhmmsszzz", as stored and sent) of the folder holding file,
// below root; empty when file does not lie in a folder below root.
QString StudyFolderOfFile(const QString& root, const QString& file);
// An image root followed by an examination folder ("\yyyy\mm\dd\<name>", either separator) as a
// peer is sent it: in the root's own form, so that a program on the machine the root belongs to
// opens it. A root written with backslashes only (a Windows drive or share, "\\pacs\images") is
// joined with backslashes; any other root (a folder of this system) with "/". An empty folder gives
// the root as it stands.
QString PeerFolderPath(const QString& root, const QString& folder);
// rel with '/' separators and no leading separator; empty when it names a parent folder.
QString NativeRelative(const QString& rel);
// True when rel (either separator) has a ".." component.
bool HasParentStep(const QString& rel);

// Finds rel below base without regard to the case of each name, as the Windows file system did.
// Returns the existing path, or base + rel as given when nothing matches.
QString FindNoCase(const QString& base, const QString& rel);
// FindNoCase below AppDir().
QString AppPath(const QString& rel);

// A program the settings or texts name "X.exe", "X.bat" or "X.cmd" is the executable or script X
// in the same folder (found without regard to case). Empty when there is no such executable file.
QString ProgramFile(const QString& base, const QString& windowsName);
