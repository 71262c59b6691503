// Small routines many windows call: processes, file counting and listing, deleting an examination
// folder, waits, GUIDs, the Ferrylink launchers and pinyin letters. The day log is in daylog.h.
#pragma once

#include <QString>
#include <QStringList>
#include <QUuid>

class QWidget;

// The companion programs of the workstation, by their base names (the ".exe" of the Windows names
// is dropped: a program named "X.exe" is started and found as "X").
struct CompanionPrograms {
    // Ended by name just before the message loop, in this order.
    QStringList helpers{QStringLiteral("Tarnby"), QStringLiteral("Quillon"), QStringLiteral("Kestrel"),
                        QStringLiteral("Ravelin")};
    // The image service program, started from the program folder when it is not running.
    QString imageService = QStringLiteral("Kestrel");
    QString backupScript = QStringLiteral("BackUpConfig");
    // The file transfer tool: the folder below the program folder and the program in it.
    QString ferrylinkFolder = QStringLiteral("Ferrylink");
    QString ferrylinkProgram = QStringLiteral("Ferrylink");
};
CompanionPrograms& Companions();

// Processes (only those of the current user are seen or ended; never this process).
// True when a process's name equals name without regard to case: its full executable path when
// fullPath, else its file name. A trailing ".exe" of name is ignored.
bool IsProcessRunning(const QString& name, bool fullPath);
// Ends every process whose executable file name (or, for a text with a '/', full path) equals text
// (exactly unless cs says otherwise). Returns the number of processes ended.
int KillProcessByName(const QString& text, Qt::CaseSensitivity cs = Qt::CaseSensitive);
// Ends the leftover helper programs of Companions().helpers that are running.
void KillHelperProcesses();

// Files. Names and extensions match without regard to case, as on the Windows file system.
// The number of entries (files and folders) of dir named prefix*.ext.
int CountFilesWithPrefix(const QString& dir, const QString& prefix, const QString& ext);
// A still of an examination folder, as the strip shows it: a ".jpg" name (extension without regard
// to case) that contains neither "RPT" (report pictures) nor "bz" (the body diagram) and is none of
// the pictures the program writes there itself (the page images PrtFmt.*, ceinfo.jpg, ceprint.jpg).
bool IsStillFileName(const QString& name);
// The stills directly in dir, by IsStillFileName: the capture count, whatever the type's prefix.
int CountStillFiles(const QString& dir);
// Appends the files of dir matching mask (sorted by name; the full path when fullNames), entering
// the subfolders matching mask through ListFilesSkipping with the skip word "RPT".
void ListFilesRecursive(const QString& dir, QStringList& list, const QString& mask, bool fullNames);
// The same, leaving out every file or folder whose name contains the trimmed skipWord or "bz"
// (case-sensitive). Names inside subfolders are bare file names unless fullNames.
void ListFilesSkipping(const QString& dir, QStringList& list, const QString& mask, const QString& skipWord,
                       bool fullNames);
// Deletes the folder path with everything in it, without a question. Refused (false) for an empty
// path, a file-system root, or a path that is not strictly below root (symbolic links resolved).
// A refusal or a failure shows "删除病人图像文件失败！".
bool DeleteFolderSilently(QWidget* owner, const QString& path, const QString& root);
// The height taken by a taskbar at the bottom of the primary screen.
int TaskbarHeight();

// Waits ms milliseconds while events keep being processed (timers, sockets and clicks may run).
void DelayWithMessages(int ms);

// A new GUID; throws std::runtime_error("GUID 获取失败") when none can be made.
void NewGuid(QUuid& guid);
// A new GUID as braced upper-case text, 38 characters: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
void NewGuidText(QString& text);
QString NewGuidText();

// Ferrylink: started hidden from its folder below the program folder, that folder as its working
// folder, with an argument list; never waited for. Nothing happens (false) when the tool is missing
// or subPath is no examination folder (IsStudyFolderText; the day log says why); an upload of one
// file whose path holds "," (Ferrylink's list separator) is refused the same way. subPath is the relative examination folder
// ("\yyyy\mm\dd\hhmmsszzz"); files one full path or several separated by commas.
bool RunFerrylinkUpload(const QString& subPath, const QString& files);
bool RunFerrylinkDelete(const QString& subPath, const QString& fileName);
// Also waits 1000 ms with events after the start.
bool RunFerrylinkDownload(const QString& subPath);
// The tool's program file, empty when it is missing.
QString FerrylinkProgram();

// Pinyin letters of text, by the GBK byte rules: Chinese characters give their syllable, ASCII
// letters, digits and some signs are kept, full-width letters and digits become ASCII, circled and
// Roman numerals their number, Greek letters their Latin transcription; everything else nothing.
void PinyinConvert(const QString& text, QString& letters);
QString PinyinConvert(const QString& text);

// The menu command "查看日志": opens today's day log with the desktop's handler when it exists.
bool OpenTodayLog();
