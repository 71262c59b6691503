/*
 * Fills a report template with pictures, texts and Tags in two steps. BuildFillPlan turns plain
 * inputs into an ordered list of actions, reading the disk only to see which picture files exist,
 * and ApplyFillPlan then carries that list out on the report. The mode decides which rules apply:
 * an examination report looks for fixed file names, a picture sheet takes the JPEG files of one
 * folder in natural order. The mode itself comes from a program-wide value that has to be set
 * before a report is prepared.
 */
#include "reports/repfill.h"

#include "core/daylog.h"
#include "core/paths.h"
#include "reports/engine/report.h"

#include <QDir>
#include <QFileInfo>

ReportValues& reportValues() {
    static ReportValues v;
    return v;
}

// Walks both names together, taking digit runs whole. For "p2" and "p10" the p's match, then the
// runs have 1 and 2 digits, so "p2" comes first. "p02" and "p2" count as equal: neither is less.
bool NaturalLess(const QString& a, const QString& b) {
    int i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            int ei = i, ej = j;
            while (ei < a.size() && a[ei].isDigit())
                ++ei;
            while (ej < b.size() && b[ej].isDigit())
                ++ej;
            // Compare the numbers by value: without leading zeros, the longer is larger.
            QStringView na = QStringView(a).mid(i, ei - i), nb = QStringView(b).mid(j, ej - j);
            // One digit is kept, so "000" becomes "0" and not an empty run.
            while (na.size() > 1 && na.front() == u'0')
                na = na.mid(1);
            while (nb.size() > 1 && nb.front() == u'0')
                nb = nb.mid(1);
            if (na.size() != nb.size())
                return na.size() < nb.size();
            if (const int c = na.compare(nb); c != 0)
                return c < 0;
            i = ei;
            j = ej;
            continue;
        }
        const QChar ca = a[i].toLower(), cb = b[j].toLower();
        if (ca != cb)
            return ca < cb;
        ++i;
        ++j;
    }
    // At least one name is used up here, so a name with nothing left goes first; two used up
    // together give false, as std::sort requires for equals.
    return a.size() - i < b.size() - j;
}

QStringList PictureSheetFiles(const QString& folder) {
    QStringList names;
    const QDir dir(folder);
    for (const QFileInfo& fi : dir.entryInfoList(QDir::Files))
        if (fi.suffix().compare(QLatin1String("jpg"), Qt::CaseInsensitive) == 0)
            names << fi.fileName();
    std::sort(names.begin(), names.end(), NaturalLess);
    return names;
}

QList<FillAction> BuildFillPlan(const FillInputs& in) {
    QList<FillAction> plan;
    auto existing = [](const QString& base, const QString& rel) {
        const QString p = FindNoCase(base, rel);
        return QFileInfo(p).isFile() ? p : QString();
    };
    if (in.mode == 0) {
        // Without the right to edit, the plan stays empty and the template is left unfilled.
        if (!in.editAllowed)
            return plan;
        const QString F = in.studyFolder;
        if (const QString bz = existing(F, QStringLiteral("bz.jpg")); !bz.isEmpty())
            plan.append({FillAction::Picture, QStringLiteral("BZPicture"), bz});
        if (in.typeUsesGrid)
            if (const QString ce = existing(F, QStringLiteral("CEPrint.jpg")); !ce.isEmpty())
                plan.append({FillAction::Picture, QStringLiteral("CEPrint"), ce});
        for (int n = 1; n <= 16; ++n) {
            const QString name = QStringLiteral("RPT%1.jpg").arg(n);
            const QString file =
                in.runLocal ? existing(F, name) : existing(in.appDir, QStringLiteral("printTemp/") + name);
            // A missing number leaves a gap: RPT3.jpg goes to Picture3 even when RPT2.jpg is
            // absent.
            if (!file.isEmpty())
                plan.append({FillAction::Picture, QStringLiteral("Picture%1").arg(n), file});
        }
        plan.append({FillAction::Tag, QStringLiteral("ReportSummary1"), {}, in.printImageCaptions ? 0 : 1});
        plan.append({FillAction::Text, QStringLiteral("hostname"), in.hospitalName});
        plan.append({FillAction::Text, QStringLiteral("ReportTitle"), in.reportTitle.trimmed()});
        plan.append({FillAction::Tag, QStringLiteral("BZPicture"), {}, in.dontDisplayDiagram ? 1 : 0});
        if (const QString logo = existing(in.appDir, QStringLiteral("resource/cross.bmp")); !logo.isEmpty())
            plan.append({FillAction::Picture, QStringLiteral("logo"), logo});
    } else if (in.mode == 1) {
        const QString P = FindNoCase(in.appDir, QStringLiteral("tmpPrintBox"));
        const QStringList files = PictureSheetFiles(P);
        // Here the position counts, not the name: 2.jpg and 10.jpg alone go to Picture1 and
        // Picture2.
        for (int k = 0; k < files.size(); ++k)
            plan.append({FillAction::Picture, QStringLiteral("Picture%1").arg(k + 1),
                         P + QLatin1Char('/') + files[k]});
        if (!files.isEmpty()) {
            plan.append({FillAction::Text, QStringLiteral("MemoID"), in.archiveNumber});
            plan.append({FillAction::Text, QStringLiteral("MemoName"), in.name});
            plan.append({FillAction::Text, QStringLiteral("MemoSex"), in.sex});
            plan.append({FillAction::Text, QStringLiteral("Memosj"), in.findings});
        }
    }
    return plan;
}

QStringList ApplyFillPlan(rpt::Report& report, const QList<FillAction>& plan) {
    QStringList unreadable;
    for (const FillAction& a : plan) {
        switch (a.kind) {
        case FillAction::Picture: {
            const rpt::ReportObject* o = report.findObject(a.object);
            // A missing object, or one that is no picture, is not reported as an unreadable file.
            if (o && o->kind == rpt::ObjectKind::Picture && !report.setPicture(a.object, a.value)) {
                DayLogWrite(QStringLiteral("报告图片无法读取: ") + a.value);
                unreadable << a.value;
            }
            break;
        }
        case FillAction::Text:
            report.setText(a.object, a.value);
            break;
        case FillAction::Tag:
            report.setTag(a.object, a.tag);
            break;
        }
    }
    return unreadable;
}
