// Opening an examination ("study") for work: by its study id from the day list, or by its
// accession number (档案号) from the case archive and the record search. The opening checks the
// other rooms' marks first, reloads the current record, brings the folder to the workstation and
// lets the main window (StudyOpenHost) rebuild its views. An opening by accession number waits for
// the folder download, bounded and with progress, before the strip and the print tiles are filled.
#pragma once

#include <QDate>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QSqlDatabase>
#include <QString>
#include <QTimer>
#include <memory>

class RecordSet;
class StudyOpenHost;

// Counters of the openings; the examination itself is held by ExamInHand() (core/examinhand.h).
struct OpenStudyState {
    int OpenedExamCount = 0; // openings and new cases since the start; the foot switches wait for it
    int PrintMarkCount = 0;
};
OpenStudyState& OpenStudy();

struct StudyLock {
    bool locked = false;
    QString reason;
};
// Locked when another room than room holds the capture or the write mark of the examination
// (a null mark counts as 0). No row: not locked. A database error is reported as locked, with it
// as the reason, so that a failed check never lets two rooms write one report.
StudyLock StudyLockedByOtherRoom(QSqlDatabase db, const QString& room, const QString& accnu);

// The 档案号 of the first examination of site dated today that is marked for writing; empty when
// there is none (or on a database error, then with *error set).
QString FindWritingStudyToday(QSqlDatabase db, const QString& site, const QDate& today,
                              QString* error = nullptr);

// The download of an examination folder from the file service.
class FolderDownload : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // False when nothing could be started (the tool is missing): there is nothing to wait for.
    virtual bool Start(const QString& folder) = 0;
    // The wait was given up; the download may go on by itself.
    virtual void Abandon() {}
Q_SIGNALS:
    void Finished(bool ok);
};

// Ferrylink's download (" -s <folder> -o p"), run as a child process so its end can be seen.
// A download given up on is ended: asked with SIGTERM (the tool then removes its temporary files
// and logs why), killed when it has not ended after TerminateGraceMs.
class FerrylinkFolderDownload : public FolderDownload {
    Q_OBJECT
public:
    using FolderDownload::FolderDownload;
    ~FerrylinkFolderDownload() override;
    bool Start(const QString& folder) override;
    void Abandon() override;
    static constexpr int TerminateGraceMs = 5000;

private:
    QPointer<QProcess> m_process;
};

struct StudyOpenSettings {
    QString room;      // ThisRoomName
    QString localRoot; // the local image root
    QString caption;   // the main window's caption, for the external capture program
    int downloadLimitMs = 120000;
    int progressStepMs = 250;
};

class StudyOpener : public QObject {
    Q_OBJECT
public:
    // record is the current examination record; download may be nullptr (Ferrylink's is used).
    StudyOpener(RecordSet& record, StudyOpenHost& host, FolderDownload* download = nullptr,
                QObject* parent = nullptr);
    ~StudyOpener() override;

    void SetSettings(const StudyOpenSettings& s) { m_settings = s; }
    const StudyOpenSettings& Settings() const { return m_settings; }

    // True while an opening runs (the folder copy, the download); a further opening is refused
    // meanwhile, and so are editing, the save and stills.
    bool Busy() const { return m_busy; }

    // Every way in ends here: the write mark (and with capture the capture mark) is taken on
    // studyId by one conditional update; another room's holding stops the opening with its text
    // before anything of the window changes. Only then is the record loaded and the folder brought.
    // From the day list (copy from the server image root) the opening completes before it returns;
    // with download (record search, case archive) it completes after the download, with Done(true).
    // Returns false when the opening stopped (the reason was shown).
    bool OpenStudyId(int studyId, bool capture, bool download);
    // From the day list: studyId of the row clicked (-1: nothing happens).
    bool OpenById(int studyId) { return OpenStudyId(studyId, false, false); }
    // By accession number (the record search when its list has no study id); the number is looked
    // up once and the rest goes by its StudyId.
    bool OpenByAccession(const QString& accnu, bool capture = true);

Q_SIGNALS:
    // The examination is open for work (the views are filled).
    void Done(bool opened);

private:
    enum class Source { DayList, Accession };
    void fail(const QString& text);
    void afterFolder();
    void downloadEnded(bool ok, bool timedOut);
    void progressTick();
    void trace(const QString& step, bool withId = true);

    RecordSet& m_record;
    StudyOpenHost& m_host;
    FolderDownload* m_download;
    std::unique_ptr<FolderDownload> m_ownDownload;
    StudyOpenSettings m_settings;
    QTimer m_progress;
    qint64 m_downloadStart = 0;
    bool m_busy = false;
    Source m_source = Source::DayList;
    QString m_name;
    int m_openingStudy = -1; // the examination whose marks the running opening took
};
