#include "reports/printjob.h"

#include "core/paths.h"
#include "core/wholefile.h"
#include "reports/repfill.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>

#include <exception>

const QString kFeeNotConfirmed = QStringLiteral("收费系统尚未确认该病人已缴费,不能打印!");
const QString kReportNotFilled = QStringLiteral("报告内容没有填入(当前没有修改权限),不能打印!");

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
    if (in.mode == 0 && !in.filled && !in.fromSaved) {
        *why = kReportNotFilled;
        return true;
    }
    return false;
}

} // namespace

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
    if (!p.ChoosePrinter(in.showDialog))
        return stop(PrintOutcome::Cancelled, QString());
    if (!p.Print(&why))
        return stop(PrintOutcome::Failed, QStringLiteral("打印失败: ") + why);
    if (in.mode != 0) {
        p.CloseWindow();
        return PrintOutcome::Printed;
    }
    p.Pause(500);
    // The printer dialog may have stood open while another examination came into hand.
    if (!p.BoundStands(&why))
        return stop(PrintOutcome::Refused, why);
    bool marked = false;
    try {
        if (p.HisItemIdText().isEmpty())
            p.EnsureDefaultRequisition();
        const QString stage = PrintStagingFolder(in.folder);
        if (!p.OpenStaging(in.folder, &why))
            return stop(PrintOutcome::Failed, why);
        auto dropped = [&](PrintOutcome o, const QString& text) {
            p.DropStaging(in.folder);
            return stop(o, text);
        };
        p.ExportReportXml(in.archiveNumber, stage);
        const QString base = stage + QStringLiteral("/PrtFmt.jpg");
        const QString page1 = stage + QStringLiteral("/PrtFmt.1.jpg");
        const QString shownPage1 = in.folder + QStringLiteral("/PrtFmt.1.jpg");
        // Only an export that succeeded counts; after the third failure nothing is marked, moved,
        // uploaded or returned, and the folder keeps the pages of an earlier print.
        for (int run = 1;; ++run) {
            QString e;
            if (p.ExportPageImages(base, &e) && p.FileExists(page1))
                break;
            if (run == 3)
                return dropped(PrintOutcome::Failed, QStringLiteral("生成报告图像") + shownPage1 +
                                                         QStringLiteral("失败，报告没有上传: ") + e);
            p.Message(QStringLiteral("  生成报告图像") + shownPage1 + QStringLiteral("失败，点确定，再次生成!"),
                      QStringLiteral("生成报告图像"));
        }
        if (!p.CopyReplacing(page1, base, &why))
            return dropped(PrintOutcome::Failed, why);
        if (!p.SavePrepared(stage + QStringLiteral("/PrtFmt.fp3"), &why))
            return dropped(PrintOutcome::Failed, why);
        if (!p.SealStaging(in.folder, in.studyId, &why))
            return dropped(PrintOutcome::Failed, why);
        if (!p.MarkReportPrinted(in.studyId, &why))
            return dropped(PrintOutcome::Failed, why);
        marked = true;
        if (!p.CommitStaging(in.folder, &why)) {
            // The report is printed and marked; the staged files go into place at the next opening.
            p.EndEditing();
            return stop(PrintOutcome::Failed,
                        QStringLiteral("报告已打印并已标记，但报告文件未能放入病例文件夹(下次打开病例时补放): ") + why);
        }
        p.StartXmlExport(in.folder + QStringLiteral("/report.xml"));
        p.ReportRequisitionStatus(in.archiveNumber, QStringLiteral("1"));
        p.FerrylinkUpload(in.subPath, in.folder + QStringLiteral("/PrtFmt.jpg"));
        p.FerrylinkUpload(in.subPath, shownPage1);
        if (in.feeUse) {
            reportValues().FeePrintAllowed = false;
            p.SetPrintEnabled(false);
            p.Send_LouFeiData(QStringLiteral("PRTADD#") + in.feePatientText);
        }
        // A return that failed is told once printing is done; the report itself is printed.
        QStringList unsent;
        const ReturnOutcome his = p.ReturnResultToHis();
        if (his.state == ReturnOutcome::Failed)
            unsent << QStringLiteral("结果回传到His系统失败: ") + his.detail;
        const ReturnOutcome tj = p.ReturnResultToHealthCheck();
        if (tj.state == ReturnOutcome::Failed)
            unsent << QStringLiteral("结果回传到体检系统失败: ") + tj.detail;
        p.EndEditing();
        if (!unsent.isEmpty())
            p.Message(unsent.join(QLatin1Char('\n')), QStringLiteral("结果回传"));
        p.CloseWindow();
    } catch (const std::exception& ex) {
        if (!marked)
            p.DropStaging(in.folder);
        return stop(PrintOutcome::Failed, QString::fromUtf8(ex.what()));
    }
    return PrintOutcome::Printed;
}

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
    QString e;
    const bool staged = p.OpenStaging(in.folder, &e) &&
                        p.ExportPageImages(PrintStagingFolder(in.folder) + QStringLiteral("/PrtFmt.jpg"), &e) &&
                        p.SealStaging(in.folder, in.studyId, &e);
    if (!staged) {
        p.DropStaging(in.folder);
        text = e;
        p.Message(text, QString());
        return text;
    }
    p.Pause(500);
    p.ReportRequisitionStatus(in.archiveNumber, QStringLiteral("1"));
    const ReturnOutcome r = tj ? p.ReturnResultToHealthCheck() : p.ReturnResultToHis();
    if (!p.MarkReportPrinted(in.studyId, &why)) {
        p.DropStaging(in.folder);
        text = why;
    } else if (!p.CommitStaging(in.folder, &why)) {
        text = QStringLiteral("报告已标记，但报告图像未能放入病例文件夹(下次打开病例时补放): ") + why;
    } else {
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

const char kStagingName[] = ".printing";
// Written last into the staging folder: the staged files are complete. It holds the examination's
// printed count before the mark.
const char kSealName[] = "sealed";

QString sealFile(const QString& folder) {
    return PrintStagingFolder(folder) + QLatin1Char('/') + QLatin1String(kSealName);
}

bool fail(QString* error, const QString& text) {
    if (error)
        *error = text;
    return false;
}

} // namespace

QString PrintStagingFolder(const QString& folder) {
    return folder + QLatin1Char('/') + QLatin1String(kStagingName);
}

bool OpenPrintStaging(const QString& folder, QString* error) {
    const QString stage = PrintStagingFolder(folder);
    QDir d(stage);
    if (d.exists() && !d.removeRecursively())
        return fail(error, QStringLiteral("无法清理打印暂存文件夹 ") + stage);
    if (!QDir().mkpath(stage))
        return fail(error, QStringLiteral("无法建立打印暂存文件夹 ") + stage);
    return true;
}

bool SealPrintStaging(const QString& folder, int printedCountBefore, QString* error) {
    return SaveWholeFile(sealFile(folder), QByteArray::number(printedCountBefore), error);
}

bool CommitPrintStaging(const QString& folder, QStringList* moved, QString* error) {
    const QString stage = PrintStagingFolder(folder);
    const QStringList names = QDir(stage).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& name : names) {
        if (name == QLatin1String(kSealName))
            continue;
        std::error_code ec;
        std::filesystem::rename(std::filesystem::path((stage + QLatin1Char('/') + name).toStdU16String()),
                                std::filesystem::path((folder + QLatin1Char('/') + name).toStdU16String()), ec);
        if (ec)
            return fail(error, QStringLiteral("无法移动文件 ") + name + QStringLiteral(" 到 ") + folder +
                                   QStringLiteral(": ") + QString::fromLocal8Bit(ec.message().c_str()));
        if (moved)
            *moved << folder + QLatin1Char('/') + name;
    }
    // The seal goes last: until then a crash leaves a staging that the next opening completes.
    QFile::remove(sealFile(folder));
    QDir(stage).removeRecursively();
    return true;
}

void DropPrintStaging(const QString& folder) {
    QDir(PrintStagingFolder(folder)).removeRecursively();
}

StagingRecovery RecoverInterruptedPrint(const QString& folder, int printedCountNow, QStringList* moved,
                                        QString* error) {
    if (folder.isEmpty() || !QFileInfo(PrintStagingFolder(folder)).isDir())
        return StagingRecovery::None;
    QFile seal(sealFile(folder));
    bool sealed = false;
    int before = 0;
    if (seal.open(QIODevice::ReadOnly))
        before = seal.readAll().trimmed().toInt(&sealed);
    if (!sealed || printedCountNow <= before) {
        DropPrintStaging(folder);
        return StagingRecovery::Dropped;
    }
    return CommitPrintStaging(folder, moved, error) ? StagingRecovery::Completed : StagingRecovery::Failed;
}
