#include "patients/studyopen.h"

#include "core/daylog.h"
#include "core/db/record.h"
#include "core/db/schema.h"
#include "core/examinhand.h"
#include "core/mainvalues.h"
#include "core/paths.h"
#include "core/rights.h"
#include "core/routines.h"
#include "core/studyopenhost.h"
#include "platform/seams.h"

#include "core/db/query.h"
#include <QFileInfo>
#include <QSqlError>

OpenStudyState& OpenStudy() {
    static OpenStudyState s;
    return s;
}

StudyLock StudyLockedByOtherRoom(QSqlDatabase db, const QString& room, const QString& accnu) {
    DbQuery q(db);
    q.prepare(
        QStringLiteral("SELECT coalesce(capReportstatus, 0), coalesce(WeriteReportStatus, 0), 站点标识, "
                       "LastEditRoom FROM 检查信息 WHERE 档案号 = ? ORDER BY StudyId LIMIT 1"));
    q.addBindValue(accnu);
    if (!q.exec())
        return {true, QStringLiteral("无法检查病例是否正被其他诊室使用: ") + q.lastError().text()};
    if (!q.next())
        return {};
    const bool marked = q.value(0).toInt() == 1 || q.value(1).toInt() == 1;
    const QString lastRoom = q.value(3).toString();
    if (lastRoom == room || !marked)
        return {};
    return {true, QStringLiteral("要打开的病人正在被") + lastRoom + QStringLiteral("编辑,无法打开!")};
}

QString FindWritingStudyToday(QSqlDatabase db, const QString& site, const QDate& today, QString* error) {
    DbQuery q(db);
    q.prepare(
        QStringLiteral("SELECT 档案号 FROM 检查信息 WHERE 站点标识 = ? AND 检查日期 >= ? AND 检查日期 < ? "
                       "AND WeriteReportStatus = 1 ORDER BY StudyId LIMIT 1"));
    q.addBindValue(site);
    q.addBindValue(DbDateTime(today.startOfDay()));
    q.addBindValue(DbDateTime(today.addDays(1).startOfDay()));
    if (!q.exec()) {
        if (error)
            *error = q.lastError().text();
        return QString();
    }
    return q.next() ? q.value(0).toString() : QString();
}

bool FerrylinkFolderDownload::Start(const QString& folder) {
    const QString program = FerrylinkProgram();
    if (program.isEmpty() || HasParentStep(folder))
        return false;
    Abandon();
    auto* p = new QProcess(this);
    m_process = p;
    p->setWorkingDirectory(QFileInfo(program).absolutePath());
    p->setProgram(program);
    p->setArguments({QStringLiteral("-s"), folder, QStringLiteral("-o"), QStringLiteral("p")});
    p->setStandardOutputFile(QProcess::nullDevice());
    p->setStandardErrorFile(QProcess::nullDevice());
    connect(p, &QProcess::finished, this, [this, p](int code, QProcess::ExitStatus status) {
        if (p == m_process)
            Q_EMIT Finished(status == QProcess::NormalExit && code == 0);
        p->deleteLater();
    });
    connect(p, &QProcess::errorOccurred, this, [this, p](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart && p == m_process)
            Q_EMIT Finished(false);
    });
    p->start();
    return true;
}

void FerrylinkFolderDownload::Abandon() {
    // Nobody waits for it any more, so nothing may keep it running: a service that trickles or
    // never ends would hold it (and its temporary archive) for ever.
    QProcess* p = m_process;
    m_process = nullptr;
    if (!p || p->state() == QProcess::NotRunning)
        return;
    p->terminate();
    QTimer::singleShot(TerminateGraceMs, p, [p] {
        if (p->state() != QProcess::NotRunning)
            p->kill();
    });
}

FerrylinkFolderDownload::~FerrylinkFolderDownload() {
    // The processes go with this object; each gets its SIGTERM first, so that its temporary files
    // are removed, and a short wait for it before the process object kills what is left.
    const QList<QProcess*> running = findChildren<QProcess*>(Qt::FindDirectChildrenOnly);
    for (QProcess* p : running)
        if (p->state() != QProcess::NotRunning)
            p->terminate();
    for (QProcess* p : running)
        if (p->state() != QProcess::NotRunning)
            p->waitForFinished(1000);
}

StudyOpener::StudyOpener(RecordSet& record, StudyOpenHost& host, FolderDownload* download, QObject* parent)
    : QObject(parent), m_record(record), m_host(host), m_download(download) {
    if (!m_download) {
        m_ownDownload = std::make_unique<FerrylinkFolderDownload>();
        m_download = m_ownDownload.get();
    }
    connect(m_download, &FolderDownload::Finished, this, [this](bool ok) {
        if (m_busy)
            downloadEnded(ok, false);
    });
    m_progress.setObjectName(QStringLiteral("StudyDownloadProgress"));
    connect(&m_progress, &QTimer::timeout, this, &StudyOpener::progressTick);
}

StudyOpener::~StudyOpener() = default;

void StudyOpener::trace(const QString& step, bool withId) {
    if (m_source != Source::Accession)
        return;
    DayLogWrite(withId ? step + QString::number(ExamInHand().StudyId()) + QLatin1Char('-') + m_name
                       : step + m_name);
}

bool StudyOpener::OpenByAccession(const QString& accnu, bool capture) {
    if (accnu.trimmed().isEmpty())
        return false;
    QString error;
    const int id = StudyIdOfAccession(m_record.connection(), accnu, &error);
    if (id < 0) {
        m_host.ShowOpenRefusal(error.isEmpty() ? QStringLiteral("没有找到要打开的病例。") : error);
        return false;
    }
    return OpenStudyId(id, capture, true);
}

void StudyOpener::fail(const QString& text) {
    m_busy = false;
    ExamInHand().EndOpening();
    // The marks were taken, and with them the examination in hand until now let its write mark go:
    // it is this room's no longer, and the new one, not loaded, is not in hand either. Its write mark
    // goes too, so that no room is kept out of an examination nobody works on.
    QString e;
    if (!ReleaseStudyMarks(m_record.connection(), m_openingStudy, m_settings.room, false, &e))
        DayLogWrite(QStringLiteral("打开病例失败，写标记未能清除: ") + e);
    ExamInHand().Release();
    m_host.ShowOpenRefusal(text);
    m_host.OpeningEnded(false);
}

bool StudyOpener::OpenStudyId(int studyId, bool capture, bool download) {
    if (m_busy || ExamInHand().Opening()) {
        m_host.ShowOpenRefusal(kOpeningBusyText);
        return false;
    }
    OpenStudyState& os = OpenStudy();
    ++os.OpenedExamCount;
    m_source = download ? Source::Accession : Source::DayList;
    if (!m_host.SaveOpenStudyFirst())
        return false;
    if (studyId < 0)
        return false;
    QSqlDatabase db = m_record.connection();

    // The marks first: a refusal leaves the window and the examination in hand as they were.
    HeldExam held;
    QString error;
    if (!EnsureDbConnection(db, &error)) {
        m_host.ShowOpenRefusal(error);
        return false;
    }
    if (!TakeStudyMarks(db, studyId, m_settings.room, capture, true, &held, &error)) {
        m_host.ShowOpenRefusal(error);
        return false;
    }
    m_openingStudy = studyId;
    m_host.MarksTaken();

    // From here until the views are filled nothing typed, saved or captured may land anywhere.
    m_busy = true;
    ExamInHand().BeginOpening();
    m_host.OpeningStarted();
    if (!m_record.Open(QStringLiteral("SELECT * FROM 检查档案 WHERE studyid = ?"), {studyId}, &error) ||
        m_record.IsEmpty()) {
        fail(error.isEmpty() ? QStringLiteral("没有找到要打开的病例。") : error);
        return false;
    }
    m_name = m_record.AsString(QStringLiteral("姓名"));
    held.PatientName = m_name;
    ExamInHand().Hold(held);
    trace(QStringLiteral("[1]-"), false);
    // An examination registered without a folder (an older station, an outside registration) gets
    // its own now, so that its stills have somewhere to go.
    if (held.Folder.trimmed().isEmpty() && m_host.EnsureStudyFolder())
        held.Folder = ExamInHand().Folder();

    SetEditAllowed();
    m_host.ShowOpenedRecord();
    trace(QStringLiteral("[2]-"), false);
    const QString type = m_record.AsString(QStringLiteral("检查类型")).trimmed();
    trace(QStringLiteral("[21]-"));
    m_host.ApplyStudyType(type);
    trace(QStringLiteral("[22]-"));

    if (!download) {
        m_host.CopyFolderFromServer(held.Folder);
        afterFolder();
        return true;
    }
    trace(QStringLiteral("[23]-"));
    if (!m_download->Start(held.Folder)) {
        // No tool: the strip shows what the local folder holds.
        afterFolder();
        return true;
    }
    m_downloadStart = sd::clock().tickMs();
    m_host.ShowDownloadProgress(0, m_settings.downloadLimitMs);
    m_progress.start(m_settings.progressStepMs);
    return true;
}

void StudyOpener::progressTick() {
    if (!m_busy) {
        m_progress.stop();
        return;
    }
    const qint64 elapsed = sd::clock().tickMs() - m_downloadStart;
    if (elapsed >= m_settings.downloadLimitMs) {
        m_download->Abandon();
        downloadEnded(false, true);
        return;
    }
    m_host.ShowDownloadProgress(int(elapsed), m_settings.downloadLimitMs);
}

void StudyOpener::downloadEnded(bool ok, bool timedOut) {
    m_progress.stop();
    m_host.HideDownloadProgress();
    if (timedOut)
        DayLogWrite(QStringLiteral("下载检查图像超时，按本地已有图像打开: ") + ExamInHand().Folder());
    else if (!ok)
        DayLogWrite(QStringLiteral("下载检查图像失败，按本地已有图像打开: ") + ExamInHand().Folder());
    afterFolder();
}

void StudyOpener::afterFolder() {
    OpenStudyState& os = OpenStudy();
    const QString folder = ExamInHand().Folder();
    const QString type = m_record.AsString(QStringLiteral("检查类型")).trimmed();
    trace(QStringLiteral("[24]-"));
    if (!type.isEmpty()) {
        examTypeValues().CurrentExamType = type;
        m_host.LoadExamTypeRow(type);
    }
    ExamInHand().SetNumberPrefix(examTypeValues().NumberPrefix);
    trace(QStringLiteral("[25]-"));
    trace(QStringLiteral("[3]-"), false);
    trace(QStringLiteral("[4]-"));
    m_host.FillStudyViews();
    trace(QStringLiteral("[5]-"));
    os.PrintMarkCount = 0;
    // Open: editing, the save and stills are allowed again.
    m_busy = false;
    ExamInHand().EndOpening();
    m_host.OpeningEnded(true);
    trace(QStringLiteral("[6]-"));
    m_host.SendToExternalCapture(QStringLiteral("path^") + StudyFolderPath(m_settings.localRoot, folder) +
                                 QLatin1Char('/'));
    m_host.SendToExternalCapture(QStringLiteral("capt^") + m_settings.caption);
    m_host.SendToExternalCapture(QStringLiteral("qzst^") + examTypeValues().NumberPrefix);
    m_host.LoadRequisitionItems(m_record.AsString(QStringLiteral("hbSQDid")));
    Q_EMIT Done(true);
}
