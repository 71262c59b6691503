/*
 * Helpers for processes, image folders, GUID texts and the Ferrylink file service. Names of the
 * companion programs are read from the one CompanionPrograms object at each call, so a change
 * there counts from the next call on. Processes are compared through matches(), by file name or by
 * full path. Upload, delete and download build their own arguments and share launchFerrylink,
 * which checks the folder text before it starts anything.
 */
#include "core/routines.h"

#include "core/daylog.h"
#include "core/paths.h"
#include "core/pubconfig.h"
#include "platform/processes.h"
#include "platform/seams.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <algorithm>
#include <stdexcept>

CompanionPrograms& Companions() {
    static CompanionPrograms c;
    return c;
}

namespace {

QString withoutExe(const QString& name) {
    static const QRegularExpression exe(QStringLiteral("\\.exe$"), QRegularExpression::CaseInsensitiveOption);
    QString s = name;
    return s.remove(exe);
}

// Only the wanted name loses its ".exe", so a setting "Viewer.exe" finds a process called Viewer,
// while a setting "Viewer" does not find a process called Viewer.exe.
bool matches(const QString& candidate, const QString& name, Qt::CaseSensitivity cs) {
    return candidate.compare(name, cs) == 0 || candidate.compare(withoutExe(name), cs) == 0;
}

// The kernel names programs by their real path; a path given through a symbolic link is resolved.
QString realPath(const QString& path) {
    // The canonical path is empty when the file does not exist; the text as given is then
    // compared.
    const QString c = QFileInfo(path).canonicalFilePath();
    return c.isEmpty() ? path : c;
}

QDir::Filters allEntries() {
    return QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
}

void listInto(const QString& dir, QStringList& list, const QString& mask, const QString& skipWord,
              bool skipping, bool fullNames) {
    const QString skip = skipWord.trimmed();
    QDir d(dir);
    d.setNameFilters({mask});
    const QFileInfoList entries = d.entryInfoList(
        QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& fi : entries) {
        const QString name = fi.fileName();
        // An empty skip word must be tested for, because contains() is true for an empty text and
        // would drop every entry. Both tests heed case, and "bz" is left out whenever skipping is
        // on.
        if (skipping && ((!skip.isEmpty() && name.contains(skip)) || name.contains(QLatin1String("bz"))))
            continue;
        // Below the first level the skip word is "RPT" and skipping is on, whatever the caller
        // passed. ListFilesRecursive thus lists 01RPT.jpg in dir itself but leaves it out in a
        // subfolder.
        if (fi.isDir())
            listInto(fi.absoluteFilePath(), list, mask, QStringLiteral("RPT"), true, fullNames);
        else
            list << (fullNames ? fi.absoluteFilePath() : name);
    }
}

bool launchFerrylink(const QString& subPath, const QStringList& args) {
    const QString program = FerrylinkProgram();
    if (program.isEmpty())
        return false;
    // The file service acts on the folder it is sent: only an examination's own folder, never the
    // root or a folder above it.
    if (!IsStudyFolderText(subPath)) {
        DayLogWrite(QStringLiteral("Ferrylink 未启动: ") + StudyFolderRefusal(subPath));
        return false;
    }
    return sd::launcher().startDetached(program, args, QFileInfo(program).absolutePath(), true);
}

} // namespace

bool IsProcessRunning(const QString& name, bool fullPath) {
    if (name.isEmpty())
        return false;
    const QString wanted = fullPath ? realPath(name) : name;
    for (const sd::ProcessEntry& p : sd::ListUserProcesses())
        if (matches(fullPath ? p.path : p.fileName(), wanted, Qt::CaseInsensitive))
            return true;
    return false;
}

int KillProcessByName(const QString& text, Qt::CaseSensitivity cs) {
    if (text.isEmpty())
        return 0;
    // A slash makes the text a path, which is compared with the full path of each process;
    // otherwise only the file name counts. Every match is ended, not just the first.
    const bool byPath = text.contains(QLatin1Char('/'));
    const QString wanted = byPath ? realPath(text) : text;
    QList<pid_t> pids;
    for (const sd::ProcessEntry& p : sd::ListUserProcesses())
        if (matches(byPath ? p.path : p.fileName(), wanted, cs))
            pids << p.pid;
    return pids.isEmpty() ? 0 : sd::EndProcesses(pids);
}

void KillHelperProcesses() {
    for (const QString& name : Companions().helpers)
        if (IsProcessRunning(name, false))
            KillProcessByName(name);
}

int CountFilesWithPrefix(const QString& dir, const QString& prefix, const QString& ext) {
    QDir d(dir);
    // Name filters ignore case, so prefix "IMG" with ext "jpg" also counts img01.JPG. Hidden
    // entries and folders that fit the pattern are counted too.
    d.setNameFilters({prefix + QStringLiteral("*.") + ext});
    return int(d.entryList(allEntries()).size());
}

bool IsStillFileName(const QString& name) {
    // The ending is compared without case but the two marks with it: 0001.JPG is a still,
    // 0001RPT.jpg is not.
    if (!name.endsWith(QStringLiteral(".jpg"), Qt::CaseInsensitive) || name.contains(QStringLiteral("RPT")) ||
        name.contains(QStringLiteral("bz")))
        return false;
    // The pictures the program writes itself: the report's page images and the grid forms' pictures.
    if (name.startsWith(QStringLiteral("PrtFmt."), Qt::CaseInsensitive))
        return false;
    return name.compare(QStringLiteral("ceinfo.jpg"), Qt::CaseInsensitive) != 0 &&
           name.compare(QStringLiteral("ceprint.jpg"), Qt::CaseInsensitive) != 0;
}

int CountStillFiles(const QString& dir) {
    // No folder, not the working folder QDir would take for it.
    if (dir.isEmpty())
        return 0;
    const QStringList names = QDir(dir).entryList(QDir::Files);
    return int(std::count_if(names.begin(), names.end(), IsStillFileName));
}

void ListFilesRecursive(const QString& dir, QStringList& list, const QString& mask, bool fullNames) {
    listInto(dir, list, mask, QString(), false, fullNames);
}

void ListFilesSkipping(const QString& dir, QStringList& list, const QString& mask, const QString& skipWord,
                       bool fullNames) {
    listInto(dir, list, mask, skipWord, true, fullNames);
}

bool DeleteFolderSilently(QWidget* owner, const QString& path, const QString& root) {
    bool ok = false;
    // Canonical paths resolve links and "..", so a link inside root that leads elsewhere is judged
    // by where it leads. A path that does not exist gives an empty text and is refused.
    const QString target = path.isEmpty() ? QString() : QFileInfo(path).canonicalFilePath();
    const QString base = root.isEmpty() ? QString() : QFileInfo(root).canonicalFilePath();
    // The added slash demands a folder strictly below root: with root /data/img, /data/img/a
    // passes, while /data/img itself and /data/img2 do not.
    if (!target.isEmpty() && !base.isEmpty() && QDir(target) != QDir::root() &&
        target.startsWith(base + QLatin1Char('/')) && QFileInfo(target).isDir())
        ok = QDir(target).removeRecursively();
    // A refused path ends here as well as a failed removal. removeRecursively goes on past a file
    // it cannot delete, so after a failure part of the folder may already be gone.
    if (!ok)
        sd::ShowError(QStringLiteral("删除病人图像文件失败！"), QString(), owner);
    return ok;
}

int TaskbarHeight() {
    const QScreen* s = QGuiApplication::primaryScreen();
    if (!s)
        return 0;
    const QRect all = s->geometry();
    const QRect work = s->availableGeometry();
    // Compares the lower edges only: a screen 1080 high whose work area ends at 1040 gives 40,
    // while a panel at the top or side gives 0.
    return qMax(0, (all.y() + all.height()) - (work.y() + work.height()));
}

void DelayWithMessages(int ms) {
    sd::WaitWithEvents(ms);
}

void NewGuid(QUuid& guid) {
    guid = QUuid::createUuid();
    if (guid.isNull())
        throw std::runtime_error("GUID 获取失败");
}

void NewGuidText(QString& text) {
    QUuid g;
    // Runs before text is touched, so the caller's text stays as it was when NewGuid throws.
    NewGuid(g);
    // The text has 38 characters: 32 upper-case hex digits, four hyphens and the two braces.
    text = g.toString(QUuid::WithBraces).toUpper();
}

QString NewGuidText() {
    QString t;
    NewGuidText(t);
    return t;
}

QString FerrylinkProgram() {
    const CompanionPrograms& c = Companions();
    return ProgramFile(AppPath(c.ferrylinkFolder), c.ferrylinkProgram);
}

bool RunFerrylinkUpload(const QString& subPath, const QString& files) {
    // Ferrylink splits its file list at ",": a file whose own path holds one would go as two names
    // that exist nowhere, and the picture would never reach the service.
    if (files.contains(QLatin1Char(',')) && QFileInfo(files).isFile()) {
        DayLogWrite(QStringLiteral("Ferrylink 未启动: 文件路径含“,”，无法上传: ") + files);
        return false;
    }
    return launchFerrylink(subPath, {QStringLiteral("-s"), subPath, QStringLiteral("-f"), files});
}

bool RunFerrylinkDelete(const QString& subPath, const QString& fileName) {
    // The operation follows "-o": d deletes and p downloads, and a call without it uploads.
    return launchFerrylink(subPath, {QStringLiteral("-s"), subPath, QStringLiteral("-f"), fileName,
                                     QStringLiteral("-o"), QStringLiteral("d")});
}

bool RunFerrylinkDownload(const QString& subPath) {
    if (!launchFerrylink(subPath, {QStringLiteral("-s"), subPath, QStringLiteral("-o"), QStringLiteral("p")}))
        return false;
    // The program runs detached, so this second only gives it a head start. True means that it was
    // started, not that the files have arrived.
    DelayWithMessages(1000);
    return true;
}

bool OpenTodayLog() {
    if (DayLogDir().isEmpty())
        return false;
    const QString f = DayLogFileName();
    // On a day without a log file nothing is opened and the result is false.
    return QFileInfo::exists(f) && sd::launcher().openDocument(f);
}
