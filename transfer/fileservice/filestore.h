// The storage of the file service: examination folders below one root folder. Every name that comes
// with a request is checked to stay below the root; every file is written by save-and-rename.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace fileservice {

struct StoreResult {
    int status = 200; // the HTTP status to answer
    QString message;  // one line for the reply body and the request log
};

struct UploadedFile {
    QString name; // the name the client gave; only its last path element is used
    QByteArray content;
};

class FileStore {
public:
    explicit FileStore(const QString& root);
    const QString& root() const { return m_root; }

    // The folder below the root that a sub-path names ("\2024\03\05\080709123" with either
    // separator). False with *error for an empty path, a drive, ".." or a control character (no
    // folder is ever made with a line break in its name).
    static bool RelativeFolder(const QString& subPath, QString* relative, QString* error);
    // True when a sub-path names one examination's folder, "\yyyy\mm\dd\<name>" (or a folder in
    // it): a delete acts on nothing above that.
    static bool IsExaminationFolder(const QString& subPath);
    // The last path element of a client's file name, after the last "/" or "\"; empty when that
    // names no file ("", ".", "..") or holds a control character.
    static QString BaseName(const QString& name);
    // A multipart file name as Ferrylink writes it (formname::Encode: UTF-8, "\" and the quote
    // escaped by a backslash, "%" as "%25", CR / LF as "%0D" / "%0A"). False for bytes that are no
    // UTF-8: such a name is refused, never guessed (two names would become one).
    static bool DecodeFileName(const QByteArray& raw, QString* name);
    // text with control characters written as "\r", "\n", "\xNN", for one line of the log.
    static QString LogText(const QString& text);

    StoreResult Upload(const QString& subPath, const QList<UploadedFile>& files) const;
    StoreResult Delete(const QString& subPath, const QString& fileName) const;
    // Writes the folder's files as a zip archive to archivePath; *zipName is the archive's name
    // for the reply ("<last element of the folder>.zip").
    StoreResult Download(const QString& subPath, const QString& archivePath, QString* zipName) const;

private:
    bool folderFor(const QString& subPath, QString* folder, StoreResult* refusal) const;
    bool insideRoot(const QString& path) const;

    QString m_root;          // absolute
    QString m_canonicalRoot; // with symbolic links resolved
};

} // namespace fileservice
