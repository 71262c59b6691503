// Settings files with the rules of the Windows profile functions: sections and keys found without
// regard to case, Booleans "1"/"0", "$" and "0x" hexadecimal, text up to 2047 characters, the file
// opened afresh for every call. QSettings is not used: it escapes Chinese keys and writes "true".
#pragma once

#include <QDateTime>
#include <QString>
#include <stdexcept>

class ConfigWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TpubConfig {
public:
    explicit TpubConfig(QString fileName) : m_fileName(std::move(fileName)) {}
    const QString& FileName() const { return m_fileName; }

    bool ReadBool(const QString& section, const QString& key, bool def) const;
    QDateTime ReadDate(const QString& section, const QString& key, const QDateTime& def) const;
    int ReadInteger(const QString& section, const QString& key, int def) const;
    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    void ReadString(const QString& section, const QString& key, QString& value, const QString& def) const {
        value = ReadString(section, key, def);
    }
    // True when the section holds the key (whatever its value).
    bool HasKey(const QString& section, const QString& key) const;

    // Writes create the file, the section and the key when missing; failures throw ConfigWriteError.
    void WriteBool(const QString& section, const QString& key, bool value) const;
    void WriteDate(const QString& section, const QString& key, const QDateTime& value) const;
    void WriteInteger(const QString& section, const QString& key, int value) const;
    void WriteString(const QString& section, const QString& key, const QString& value) const;

    // Integer text as the profile functions read it: decimal, "$hex" or "0xhex"; ok=false otherwise.
    static int ParseInteger(const QString& text, bool* ok);
    // ISO "yyyy-MM-dd" (with an optional time) or the locale's short date form.
    static QDateTime ParseDate(const QString& text, bool* ok);

private:
    QString m_fileName;
};

// The program folder without a trailing separator: $SCOPEDESK_HOME, else the executable's folder.
QString AppDir();
void SetAppDir(const QString& dir);

// The program-wide accessor on AppDir/VQset.ini.
TpubConfig GlobalConfig();
