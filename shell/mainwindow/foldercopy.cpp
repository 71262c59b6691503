/*
 * Copies a folder tree into a local one, adding missing files and completing cut-off ones while
 * leaving other existing files alone. CopyFolderTree walks the entries and calls itself for
 * folders; copyFile writes each file under a partial name and renames it once it is complete, so
 * an interrupted copy does not carry the final name. A failure is written to the day log and the
 * walk goes on with the next entry.
 */
#include "shell/mainwindow/foldercopy.h"

#include "core/daylog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr qint64 kPart = 64 * 1024;

void noteFailure(const QString& file, const QString& why) {
    DayLogWrite(QStringLiteral("图像复制失败: ") + file + QStringLiteral(" ") + why);
}

// True when local is shorter than server and holds exactly its beginning.
bool isCutOffCopy(const QFileInfo& local, const QFileInfo& server) {
    // A file of equal or greater length is no cut-off copy, whatever it holds, and so is not
    // replaced. An empty local file counts as one if the source has content.
    if (!local.isFile() || local.isSymLink() || local.size() >= server.size())
        return false;
    QFile a(local.absoluteFilePath()), b(server.absoluteFilePath());
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly))
        return false;
    qint64 left = local.size();
    while (left > 0) {
        const QByteArray x = a.read(qMin(left, kPart));
        // A read error also ends in false, so in doubt the local file is kept.
        if (x.isEmpty() || b.read(x.size()) != x)
            return false;
        left -= x.size();
    }
    return true;
}

bool copyFile(const QFileInfo& src, const QString& targetDir, const FolderCopyProgress& progress) {
    const QString dest = targetDir + QLatin1Char('/') + src.fileName();
    const QFileInfo existing(dest);
    // exists() follows links and is false for a dangling one, so the link is tested separately.
    const bool repair = existing.exists() || existing.isSymLink();
    if (repair && !isCutOffCopy(existing, src))
        return false; // the local file stays as it is

    // One unit per whole 64 KiB block plus the steps before and after copying: 131072 bytes give 2
    // + 2 = 4.
    const int total = int(src.size() >> 16) + 2;
    if (progress.beginFile)
        progress.beginFile(total);
    if (progress.step)
        progress.step();

    const QString partial = targetDir + QLatin1Char('/') + PartialCopyName(src.fileName());
    QFile::remove(partial); // left over from an interrupted copy
    QFile in(src.absoluteFilePath());
    QFile out(partial);
    if (!in.open(QIODevice::ReadOnly)) {
        noteFailure(src.absoluteFilePath(), in.errorString());
        return false;
    }
    // NewOnly makes the open fail if something still has the partial name, instead of overwriting
    // it.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        noteFailure(dest, out.errorString());
        return false;
    }
    bool ok = true;
    QString why;
    while (true) {
        const QByteArray chunk = in.read(kPart);
        if (chunk.isEmpty()) {
            // An empty read means either the end or an error; only atEnd tells them apart.
            if (!in.atEnd()) {
                ok = false;
                why = in.errorString();
            }
            break;
        }
        if (out.write(chunk) != chunk.size()) {
            ok = false;
            why = out.errorString();
            break;
        }
        if (progress.step)
            progress.step();
    }
    // Buffered data may fail to reach the disk only now, so this is checked before the file gets
    // its final name.
    if (ok && !out.flush()) {
        ok = false;
        why = out.errorString();
    }
    out.close();
    if (ok && in.size() != QFileInfo(partial).size()) {
        ok = false;
        why = QStringLiteral("size changed during the copy");
    }
    // The cut-off copy is removed only after its replacement is completely written.
    if (ok && repair && !QFile::remove(dest)) {
        ok = false;
        why = QStringLiteral("cannot replace the cut-off copy");
    }
    // rename never replaces an existing file, so a file that appeared meanwhile is kept.
    if (ok && !QFile::rename(partial, dest)) {
        ok = false;
        why = QStringLiteral("cannot rename ") + partial;
    }
    if (!ok) {
        QFile::remove(partial);
        noteFailure(src.absoluteFilePath(), why);
    }
    if (progress.step)
        progress.step();
    return ok;
}

} // namespace

QString PartialCopyName(const QString& fileName) {
    // For example, "a.jpg" becomes ".a.jpg.part".
    return QLatin1Char('.') + fileName + QStringLiteral(".part");
}

int CopyFolderTree(const QString& source, const QString& target, const FolderCopyProgress& progress) {
    // Counts files newly copied or completed, subfolders included; files left alone or failed are
    // not counted.
    int copied = 0;
    const QDir dir(source);
    const auto entries = dir.entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo& e : entries) {
        if (e.isSymLink())
            continue;
        if (e.isDir()) {
            const QString sub = target + QLatin1Char('/') + e.fileName();
            // Copying through a linked folder would write outside the target tree.
            if (QFileInfo(sub).isSymLink()) {
                noteFailure(sub, QStringLiteral("is a symbolic link"));
                continue;
            }
            if (!QDir().mkpath(sub)) {
                noteFailure(sub, QStringLiteral("cannot create the folder"));
                continue;
            }
            copied += CopyFolderTree(e.absoluteFilePath(), sub, progress);
        } else if (copyFile(e, target, progress)) {
            ++copied;
        }
    }
    return copied;
}
