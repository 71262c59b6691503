#include "reports/printjob.h"

#include "core/paths.h"

#include "reports/repfill.h"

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

QString pageBase(const PrintJobInputs& in) {
    return in.folder + QStringLiteral("/PrtFmt.jpg");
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
    try {
        if (p.HisItemIdText().isEmpty())
            p.EnsureDefaultRequisition();
        p.ExportReportXml(in.archiveNumber, in.folder);
        p.ReportRequisitionStatus(in.archiveNumber, QStringLiteral("1"));
        const QString base = pageBase(in);
        const QString page1 = in.folder + QStringLiteral("/PrtFmt.1.jpg");
        // Page 1 left from an earlier print is no proof: only an export that succeeded counts, and
        // after the third failure nothing of the old pages is copied, uploaded, returned or marked.
        for (int run = 1;; ++run) {
            QString e;
            if (p.ExportPageImages(base, &e) && p.FileExists(page1))
                break;
            if (run == 3)
                return stop(PrintOutcome::Failed, QStringLiteral("生成报告图像") + page1 +
                                                      QStringLiteral("失败，报告没有上传: ") + e);
            p.Message(QStringLiteral("  生成报告图像") + page1 + QStringLiteral("失败，点确定，再次生成!"),
                      QStringLiteral("生成报告图像"));
        }
        if (!p.CopyReplacing(page1, base, &why))
            return stop(PrintOutcome::Failed, why);
        p.FerrylinkUpload(in.subPath, base);
        p.FerrylinkUpload(in.subPath, page1);
        if (!p.SavePrepared(in.folder + QStringLiteral("/PrtFmt.fp3"), &why))
            return stop(PrintOutcome::Failed, why);
        p.Pause(500);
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
        if (!p.MarkReportPrinted(in.studyId, &why))
            return stop(PrintOutcome::Failed, why);
        p.EndEditing();
        if (!unsent.isEmpty())
            p.Message(unsent.join(QLatin1Char('\n')), QStringLiteral("结果回传"));
        p.CloseWindow();
    } catch (const std::exception& ex) {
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
    else if (refusedContent(in, &why))
        text = why;
    if (!text.isEmpty()) {
        p.Message(text, QString());
        return text;
    }
    QString e;
    if (!p.ExportPageImages(pageBase(in), &e)) {
        text = e;
        p.Message(text, QString());
        return text;
    }
    p.Pause(500);
    p.ReportRequisitionStatus(in.archiveNumber, QStringLiteral("1"));
    const ReturnOutcome r = tj ? p.ReturnResultToHealthCheck() : p.ReturnResultToHis();
    if (!p.MarkReportPrinted(in.studyId, &why)) {
        text = why;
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
