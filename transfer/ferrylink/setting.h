// conf/app.ini, section "app". Section and key names are matched exactly as written.
#pragma once

#include <QMap>
#include <QString>

struct FerrylinkSettings {
    QString ApiAddress;        // base address of the file service; operation paths are appended directly
    QString LocalRootDir;      // local root below which a downloaded folder is unpacked
    int TimeoutSeconds = 60;   // a wait for the service without any data gives the request up
    int DeadlineSeconds = 600; // the whole run, however the service trickles
    // A download's archive, and what its entries add up to once unpacked, stay within this; and the
    // local root's disk keeps ReserveBytes free after them (the stills and recordings of the day
    // need it).
    qint64 MaxUnpackBytes = qint64(DefaultMaxUnpackMegabytes) << 20;
    qint64 ReserveBytes = qint64(DefaultReserveMegabytes) << 20;

    static constexpr const char* ConfigPath = "conf/app.ini";
    static constexpr const char* DefaultApiAddress = "http://127.0.0.1:18123/";
    static constexpr int DefaultTimeoutSeconds = 60;
    static constexpr int DefaultDeadlineSeconds = 600;
    // The largest value either takes (a day); larger ones are cut to it.
    static constexpr int MaxSeconds = 86400;
    static constexpr int DefaultMaxUnpackMegabytes = 16384;
    static constexpr int DefaultReserveMegabytes = 1024;
    // The largest number of megabytes either takes (a petabyte).
    static constexpr qint64 MaxMegabytes = qint64(1) << 30;
    // Default local root: a folder below the tool's own.
    static QString DefaultLocalRootDir();
};

// A parsed INI file: sections of exact-case keys.
class IniFile {
public:
    // Returns false with the error text when the file cannot be read or is malformed.
    bool Parse(const QByteArray& text, QString* error);
    bool Load(const QString& path, QString* error);
    bool HasSection(const QString& name) const { return m_sections.contains(name); }
    QString Value(const QString& section, const QString& key) const {
        return m_sections.value(section).value(key);
    }

private:
    QMap<QString, QMap<QString, QString>> m_sections;
};

// Reads conf/app.ini below the working folder; a missing file or section ends the run through the
// fatal path of the log.
FerrylinkSettings LoadSettings();
