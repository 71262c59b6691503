/*
 * Prints or uploads an examination's report so that an interruption leaves a state that can be
 * settled later. RunPrintStep and RunUploadStep decide the order and act through PrintJobPeers.
 * Files are first collected in a staging folder inside the examination's folder and sealed with a
 * token; the row is marked with that token, and only then do the files move into place.
 * RecoverInterruptedPrint compares the seal with the row to finish or drop what was left, so the
 * order of seal, sent mark, row mark and move must be kept.
 */
#include "reports/printjob.h"

#include "core/paths.h"
#include "core/wholefile.h"
#include "reports/repfill.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>
#include <filesystem>

#include <exception>

const QString kFeeNotConfirmed = QStringLiteral("收费系统尚未确认该病人已缴费,不能打印!");
const QString kReportNotFilled = QStringLiteral("报告内容没有填入(当前没有修改权限),不能打印!");
// Opens the messages for failures up to and including the print call; kReportPrinted opens those
// for what failed after it.
const QString kReportNotPrinted = QStringLiteral("报告没有打印，病例保持原样: ");
const QString kReportPrinted = QStringLiteral("报告已打印。尚未完成:\n");

// Each field starts with "#" and its key, so a "#" inside a value would look like a new field; it
// is replaced by the full-width sign, and " A#1 " becomes "A＃1".
QString FeePatientText(const QString& name, const QString& sex, const QString& age, const QString& doctor) {
    auto v = [](const QString& s) {
        QString t = s.trimmed();
        t.replace(QLatin1Char('#'), QStringLiteral("＃"));
        return t;
    };
    return QStringLiteral("#xm_") + v(name) + QStringLiteral("#xb_") + v(sex) + QStringLiteral("#nl_") +
           v(age) + QStringLiteral("#kdys_") + v(doctor);
}

namespace {

// Refusals shared by printing and uploading: a picture sheet never stands for the report, and a
// preview that was not filled is not the examination's report.
bool refusedContent(const PrintJobInputs& in, QString* why) {
    // Only mode 0 needs filled content, and a report loaded from a saved one counts as filled.
    if (in.mode == 0 && !in.filled && !in.fromSaved) {
        *why = kReportNotFilled;
        return true;
    }
    return false;
}

} // namespace

// Works in two halves around p.Print. Before it, a failure ends the run with Refused, Cancelled or
// Failed and drops the staging; after it, the result is Printed whatever happens, and failures are
// collected into one message.
PrintOutcome RunPrintStep(PrintJobPeers& p, const PrintJobInputs& in, QString* error) {
    QString why;
    auto stop = [&](PrintOutcome o, const QString& text) {
        if (error)
            *error = text;
        return o;
    };
    if (in.feeUse && !in.feeAllowed)
        return stop(PrintOutcome::Refused, kFeeNotConfirmed);
    if (refusedContent(in, &why))
        return stop(PrintOutcome::Refused, why);
    if (!p.BoundStands(&why))
        return stop(PrintOutcome::Refused, why);
    // The page images, the XML and the saved report belong in the examination's own folder.
    if (in.mode == 0 && in.folder.isEmpty())
        return stop(PrintOutcome::Refused, StudyFolderRefusal(in.subPath));
    // A cancelled choice comes back with an empty error text, so a caller can tell it from a
    // refusal.
    if (!p.ChoosePrinter(in.showDialog))
        return stop(PrintOutcome::Cancelled, QString());
    // The printer dialog may have stood open while another examination came into hand.
    if (!p.BoundStands(&why))
        return stop(PrintOutcome::Refused, why);
    // Other modes just print and close: nothing is staged, marked, uploaded or returned.
    if (in.mode != 0) {
        if (!p.Print(&why))
            return stop(PrintOutcome::Failed, kReportNotPrinted + why);
        p.CloseWindow();
        return PrintOutcome::Printed;
    }

    // ---- before the paper: everything that can fail ----
    PrintSeal seal;
    // One token goes into the seal and onto the row; their match later proves that this very print
    // made the mark.
    seal.token = NewPrintToken(in.room);
    seal.archiveNumber = in.archiveNumber;
    seal.subPath = in.subPath;
    bool staging = false;
    // Drops the staging only once this run has opened it, then ends the step like stop does.
    auto notPrinted = [&](PrintOutcome o, const QString& text) {
        if (staging)
            p.DropStaging(in.folder);
        return stop(o, text);
    };
    try {
        // Comes before ReturnValues, so that values read from the requisition are there when they
        // are put into the seal.
        if (p.HisItemIdText().isEmpty() && !p.EnsureDefaultRequisition(&why))
            return notPrinted(PrintOutcome::Failed, kReportNotPrinted + why);
        seal.returns = p.ReturnValues();
        const QString stage = PrintStagingFolder(in.folder);
        if (!p.OpenStaging(in.folder, &why))
            return notPrinted(PrintOutcome::Failed, kReportNotPrinted + why);
        staging = true;
        if (!p.ExportReportXml(in.archiveNumber, stage, &why))
            return notPrinted(PrintOutcome::Failed, kReportNotPrinted + why);
        const QString base = stage + QStringLiteral("/PrtFmt.jpg");
        const QString page1 = stage + QStringLiteral("/PrtFmt.1.jpg");
        const QString shownPage1 = in.folder + QStringLiteral("/PrtFmt.1.jpg");
        // Only an export that succeeded counts; after the third failure nothing is printed.
        for (int run = 1;; ++run) {
            QString e;
            if (p.ExportPageImages(base, &e) && p.FileExists(page1))
                break;
            if (run == 3)
                return notPrinted(PrintOutcome::Failed, kReportNotPrinted + QStringLiteral("生成报告图像") +
                                                            shownPage1 + QStringLiteral("失败: ") + e);
            p.Message(QStringLiteral("  生成报告图像") + shownPage1 +
                          QStringLiteral("失败，点确定，再次生成!"),
                      QStringLiteral("生成报告图像"));
        }
        // Puts a copy of page 1 under the plain name as well, since both names are uploaded later.
        if (!p.CopyReplacing(page1, base, &why))
            return notPrinted(PrintOutcome::Failed, kReportNotPrinted + why);
        if (!p.SavePrepared(stage + QStringLiteral("/PrtFmt.fp3"), &why))
            return notPrinted(PrintOutcome::Failed, kReportNotPrinted + why);
        // Sealed after the last staged file: a seal found later vouches for a complete set.
        if (!p.SealStaging(in.folder, in.studyId, seal, &why))
            return notPrinted(PrintOutcome::Failed, kReportNotPrinted + why);
        // The staging took its time (and perhaps a message): the binding once more, right before the
        // paper.
        if (!p.BoundStands(&why))
            return notPrinted(PrintOutcome::Refused, why);
        // A printer that did not take the pages (its file not written whole, the spooler refusing
        // the job) is a print that did not happen.
        if (!p.Print(&why))
            return notPrinted(PrintOutcome::Failed, kReportNotPrinted + why);
    } catch (const std::exception& ex) {
        // An exception from a peer must drop the staging like any other failure, or a sealed
        // folder of an unprinted report would stay behind.
        return notPrinted(PrintOutcome::Failed, kReportNotPrinted + QString::fromUtf8(ex.what()));
    }

    // ---- the paper is out: the report is printed, whatever else fails ----
    QStringList left;
    // From here an exception is one more line in the message and no longer changes the outcome.
    try {
        // Recorded first, since recovery completes an unmarked row only if the seal says the paper
        // went out. A failure here does not stop the marking below.
        if (!p.MarkSent(in.folder, &why))
            left << QStringLiteral("打印记录未能写入暂存文件夹: ") + why;
        p.Pause(500);
        bool inPlace = false;
        // The mark comes before the move, so files reach the examination's folder only for a row
        // that carries this token. If the mark or the move fails, the staging stays for the next
        // opening.
        if (!p.MarkReportPrinted(in.studyId, seal.token, &why))
            left << QStringLiteral("病例未能标记为已打印(") + why +
                        QStringLiteral(")，报告文件、上传和结果回传在下次打开该病例时补做");
        else if (!p.CommitStaging(in.folder, &why))
            left << QStringLiteral("报告文件未能放入病例文件夹(") + why +
                        QStringLiteral(")，上传和结果回传在下次打开该病例时补做");
        else
            inPlace = true;
        // The uploads read the files from their final place, so they wait for a successful move.
        if (inPlace) {
            p.StartXmlExport(in.archiveNumber, in.folder + QStringLiteral("/report.xml"));
            p.ReportRequisitionStatus(in.archiveNumber, QStringLiteral("1"));
            p.FerrylinkUpload(in.subPath, in.folder + QStringLiteral("/PrtFmt.jpg"));
            p.FerrylinkUpload(in.subPath, in.folder + QStringLiteral("/PrtFmt.1.jpg"));
        }
        // Not tied to inPlace: the paper is out, so the permission is used up even when the mark
        // or the move failed.
        if (in.feeUse) {
            reportValues().FeePrintAllowed = false;
            p.SetPrintEnabled(false);
            p.Send_LouFeiData(QStringLiteral("PRTADD#") + in.feePatientText);
        }
        if (inPlace) {
            // A return that failed is told once printing is done; the report itself is printed.
            const ReturnOutcome his = p.ReturnResultToHis(seal.returns);
            if (his.state == ReturnOutcome::Failed)
                left << QStringLiteral("结果回传到His系统失败: ") + his.detail;
            const ReturnOutcome tj = p.ReturnResultToHealthCheck(seal.returns);
            if (tj.state == ReturnOutcome::Failed)
                left << QStringLiteral("结果回传到体检系统失败: ") + tj.detail;
            // Comes after both returns, so a stop in between still leaves the seal with the values
            // they need. A return that failed does not keep the staging.
            p.FinishStaging(in.folder);
        }
    } catch (const std::exception& ex) {
        left << QString::fromUtf8(ex.what());
    }
    p.EndEditing();
    if (!left.isEmpty())
        p.Message(kReportPrinted + left.join(QLatin1Char('\n')), QStringLiteral("打印"));
    p.CloseWindow();
    return PrintOutcome::Printed;
}

// Follows the order of a print with the return to the other system in the place of the paper. The
// text it shows is also its result, for refusals, failures and success alike.
QString RunUploadStep(PrintJobPeers& p, const PrintJobInputs& in, UploadTarget target) {
    const bool tj = target == UploadTarget::HealthCheck;
    const QString system = tj ? QStringLiteral("体检系统") : QStringLiteral("His系统");
    QString why, text;
    if (in.mode != 0)
        text = QStringLiteral("图片打印不能上传到") + system + QStringLiteral("!");
    else if (refusedContent(in, &why) || !p.BoundStands(&why))
        text = why;
    if (!text.isEmpty()) {
        p.Message(text, QString());
        return text;
    }
    // The page images are staged like a print's and move into place with the mark.
    PrintSeal seal;
    seal.token = NewPrintToken(in.room);
    // Tells whoever reads the seal that no paper belongs to this run.
    seal.paper = false;
    seal.archiveNumber = in.archiveNumber;
    seal.subPath = in.subPath;
    seal.returns = p.ReturnValues();
    QString e;
    // The chain stops at the first failure, so e holds that step's message and no seal is written
    // over an incomplete export.
    const bool staged =
        p.OpenStaging(in.folder, &e) &&
        p.ExportPageImages(PrintStagingFolder(in.folder) + QStringLiteral("/PrtFmt.jpg"), &e) &&
        p.SealStaging(in.folder, in.studyId, seal, &e);
    if (!staged) {
        p.DropStaging(in.folder);
        text = e;
        p.Message(text, QString());
        return text;
    }
    p.Pause(500);
    // The staging and the pause took their time: the binding once more before anything leaves (the
    // image service status, the return), as the print checks it right before the paper.
    if (!p.BoundStands(&why)) {
        p.DropStaging(in.folder);
        p.Message(why, QString());
        return why;
    }
    p.ReportRequisitionStatus(in.archiveNumber, QStringLiteral("1"));
    // Sent before the row is marked, so a return that is off or failed does not stop the mark and
    // the move; the switch below just chooses the text.
    const ReturnOutcome r =
        tj ? p.ReturnResultToHealthCheck(seal.returns) : p.ReturnResultToHis(seal.returns);
    // A return that went out is the upload's paper: from here on a mark that cannot be made is
    // settled by the next opening, as a print's is.
    const bool returned = r.state == ReturnOutcome::Sent;
    // Both are needed: without the sent mark in the folder, recovery would take the staging for an
    // upload that never left and drop it.
    const bool settledLater = returned && p.MarkSent(in.folder, &e);
    if (!p.MarkReportPrinted(in.studyId, seal.token, &why)) {
        // Nothing could finish these files later, so they go now.
        if (!settledLater)
            p.DropStaging(in.folder);
        if (!returned)
            text = why;
        else
            text = QStringLiteral("已上传到") + system +
                   QStringLiteral("。尚未完成:\n病例未能标记为已打印(") + why +
                   (settledLater ? QStringLiteral(")，标记和报告图像在下次打开该病例时补做")
                                 : QStringLiteral(")，报告图像没有放入病例文件夹"));
    } else if (!p.CommitStaging(in.folder, &why)) {
        // The staging is kept here, because the row already carries the token and recovery can
        // repeat the move.
        text = QStringLiteral("报告已标记，但报告图像未能放入病例文件夹(下次打开病例时补放): ") + why;
    } else {
        p.FinishStaging(in.folder);
        switch (r.state) {
        case ReturnOutcome::Sent:
            text = QStringLiteral("上传到") + system + QStringLiteral("成功!");
            break;
        case ReturnOutcome::Off:
            text = QStringLiteral("上传到") + system + QStringLiteral("未启用,没有上传!");
            break;
        case ReturnOutcome::Failed:
            text = QStringLiteral("上传到") + system + QStringLiteral("失败: ") + r.detail;
            break;
        }
    }
    p.Message(text, QString());
    return text;
}

// ---- the staging of a print's files ----

namespace {

// Lies inside the examination's folder, so the files normally move by a rename on one volume.
const char kStagingName[] = ".printing";
// Written last into the staging folder: the staged files are complete, the paper not yet sent.
const char kSealName[] = "sealed";
// The seal renamed once the paper was handed to the printer.
const char kSentName[] = "sent";

QString stagedFile(const QString& folder, const char* name) {
    return PrintStagingFolder(folder) + QLatin1Char('/') + QLatin1String(name);
}

// Returns false so that a caller can set the text and leave in one statement.
bool fail(QString* error, const QString& text) {
    if (error)
        *error = text;
    return false;
}

// The fields of the returns in the seal, by name.
struct ReturnField {
    const char* name;
    // A pointer to the member, which lets writing and reading the seal walk the same table.
    QString ResultReturnValues::*member;
};
// A new return value needs a row here to survive an interruption. The names are keys in seals on
// disk: after a renaming, an older seal gives an empty text for that field.
const ReturnField kReturnFields[] = {
    {"RisPatientId", &ResultReturnValues::RisPatientId}, {"HisPid", &ResultReturnValues::HisPid},
    {"ArchiveNo", &ResultReturnValues::ArchiveNo},       {"HisItemId", &ResultReturnValues::HisItemId},
    {"ReportDoctor", &ResultReturnValues::ReportDoctor}, {"ExamDoctor", &ResultReturnValues::ExamDoctor},
    {"Findings", &ResultReturnValues::Findings},         {"Diagnosis", &ResultReturnValues::Diagnosis},
    {"ServerFolder", &ResultReturnValues::ServerFolder}, {"PictureList", &ResultReturnValues::PictureList},
    {"ScopeModel", &ResultReturnValues::ScopeModel},
};

} // namespace

QString PrintStagingFolder(const QString& folder) {
    return folder + QLatin1Char('/') + QLatin1String(kStagingName);
}

// The room is cut to 50 characters and the identifier has 36, so a token is at most 87 long. The
// unique part keeps two prints from one room apart.
QString NewPrintToken(const QString& room) {
    return room.left(50) + QLatin1Char('|') + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

bool OpenPrintStaging(const QString& folder, QString* error) {
    const QString stage = PrintStagingFolder(folder);
    QDir d(stage);
    // Files of an earlier run must go, or the next move would carry them along with the new ones.
    if (d.exists() && !d.removeRecursively())
        return fail(error, QStringLiteral("无法清理打印暂存文件夹 ") + stage);
    if (!QDir().mkpath(stage))
        return fail(error, QStringLiteral("无法建立打印暂存文件夹 ") + stage);
    return true;
}

bool SealPrintStaging(const QString& folder, const PrintSeal& seal, QString* error) {
    QJsonObject returns;
    for (const ReturnField& f : kReturnFields)
        returns.insert(QLatin1String(f.name), seal.returns.*f.member);
    const QJsonObject o{{QStringLiteral("token"), seal.token},
                        {QStringLiteral("printedCountBefore"), seal.printedCountBefore},
                        {QStringLiteral("paper"), seal.paper},
                        {QStringLiteral("archiveNumber"), seal.archiveNumber},
                        {QStringLiteral("subPath"), seal.subPath},
                        {QStringLiteral("returns"), returns}};
    // Recovery trusts the presence of this file, so it is written through SaveWholeFile.
    return SaveWholeFile(stagedFile(folder, kSealName), QJsonDocument(o).toJson(QJsonDocument::Compact),
                         error);
}

// A rename changes the state in one step and leaves the content alone, so there is no moment with
// a half-written record. The error code form is used so that a failure comes back as a result, not
// an exception.
bool MarkPrintStagingSent(const QString& folder, QString* error) {
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(stagedFile(folder, kSealName).toStdU16String()),
                            std::filesystem::path(stagedFile(folder, kSentName).toStdU16String()), ec);
    if (ec)
        return fail(error, QStringLiteral("无法标记打印已发出 ") + PrintStagingFolder(folder) +
                               QStringLiteral(": ") + QString::fromLocal8Bit(ec.message().c_str()));
    return true;
}

bool ReadPrintSeal(const QString& folder, PrintSeal* seal, bool* sent) {
    QByteArray bytes;
    FileStamp stamp;
    // The sent name wins if both files are there, so a paper known to be out is not taken for
    // unsent.
    const bool isSent = QFileInfo(stagedFile(folder, kSentName)).isFile();
    if (!ReadWholeFile(stagedFile(folder, isSent ? kSentName : kSealName), &bytes, &stamp) || bytes.isEmpty())
        return false;
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &pe);
    const QJsonObject o = doc.object();
    // Token and count are what recovery compares, so a seal without either is refused; the other
    // fields fall back to defaults.
    if (pe.error != QJsonParseError::NoError || !o.value(QStringLiteral("token")).isString() ||
        !o.value(QStringLiteral("printedCountBefore")).isDouble())
        return false;
    PrintSeal s;
    s.token = o.value(QStringLiteral("token")).toString();
    s.printedCountBefore = o.value(QStringLiteral("printedCountBefore")).toInt();
    // A seal without this field counts as one with paper.
    s.paper = o.value(QStringLiteral("paper")).toBool(true);
    s.archiveNumber = o.value(QStringLiteral("archiveNumber")).toString();
    s.subPath = o.value(QStringLiteral("subPath")).toString();
    const QJsonObject returns = o.value(QStringLiteral("returns")).toObject();
    for (const ReturnField& f : kReturnFields)
        s.returns.*f.member = returns.value(QLatin1String(f.name)).toString();
    // The outputs are written only after the whole seal was accepted, and either may be null.
    if (seal)
        *seal = s;
    if (sent)
        *sent = isSent;
    return true;
}

// Can be called again after a failure: files already moved are gone from the staging, so the next
// call takes up the rest. moved lists what this call moved, also when it ends in an error.
bool CommitPrintStaging(const QString& folder, QStringList* moved, QString* error) {
    const QString stage = PrintStagingFolder(folder);
    const QStringList names = QDir(stage).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& name : names) {
        // The seal stays behind until FinishPrintStaging, so an interrupted move can still be
        // recognised.
        if (name == QLatin1String(kSealName) || name == QLatin1String(kSentName))
            continue;
        std::error_code ec;
        // This rename replaces a file of the same name from an earlier print, which QFile::rename
        // would refuse to do.
        std::filesystem::rename(std::filesystem::path((stage + QLatin1Char('/') + name).toStdU16String()),
                                std::filesystem::path((folder + QLatin1Char('/') + name).toStdU16String()),
                                ec);
        if (ec)
            return fail(error, QStringLiteral("无法移动文件 ") + name + QStringLiteral(" 到 ") + folder +
                                   QStringLiteral(": ") + QString::fromLocal8Bit(ec.message().c_str()));
        if (moved)
            *moved << folder + QLatin1Char('/') + name;
    }
    return true;
}

void FinishPrintStaging(const QString& folder) {
    // The seal goes first: a crash in the middle leaves files without a seal, which are dropped.
    QFile::remove(stagedFile(folder, kSentName));
    QFile::remove(stagedFile(folder, kSealName));
    QDir(PrintStagingFolder(folder)).removeRecursively();
}

// The same removal as after a finished print; the separate name marks the calls where staged files
// are given up.
void DropPrintStaging(const QString& folder) {
    FinishPrintStaging(folder);
}

// Settles what an interrupted run left in folder by comparing the seal with row. Completed means
// the row already had this mark, Settled that mark made it now; Dropped and Superseded discard the
// files, and Failed leaves the staging for another try.
StagingRecovery RecoverInterruptedPrint(const QString& folder, const PrintRowState& row,
                                        const std::function<bool(const QString&, QString*)>& mark,
                                        PrintSeal* sealOut, QStringList* moved, QString* error) {
    if (folder.isEmpty() || !QFileInfo(PrintStagingFolder(folder)).isDir())
        return StagingRecovery::None;
    PrintSeal seal;
    bool sent = false;
    if (!ReadPrintSeal(folder, &seal, &sent)) {
        // Without a readable seal the files cannot be tied to a print or known to be complete.
        DropPrintStaging(folder);
        return StagingRecovery::Dropped;
    }
    // Given out before the decision, so the caller has the seal for each result that follows.
    if (sealOut)
        *sealOut = seal;
    // Token and count must both fit: a seal taken at count 2 needs a row at 3 with its token.
    const bool ours =
        !seal.token.isEmpty() && row.token == seal.token && row.printedCount == seal.printedCountBefore + 1;
    StagingRecovery done = StagingRecovery::Completed;
    if (!ours) {
        // With a seal at 2, an unsent one is dropped while the row is still 2, and a row at 3
        // under another token, or at 4, gives Superseded.
        if (!sent || row.printedCount != seal.printedCountBefore) {
            // Never printed, or another print marked the row since: its files stand.
            DropPrintStaging(folder);
            return row.printedCount > seal.printedCountBefore ? StagingRecovery::Superseded
                                                              : StagingRecovery::Dropped;
        }
        // The paper went out and nobody marked the row since: the mark this print did not make.
        if (!mark || !mark(seal.token, error))
            return StagingRecovery::Failed;
        done = StagingRecovery::Settled;
    }
    // If the move fails after a mark made here, the next call finds token and count matching once
    // row is read anew, and only repeats the move. The seal is not removed here even on success;
    // that takes FinishPrintStaging.
    return CommitPrintStaging(folder, moved, error) ? done : StagingRecovery::Failed;
}
