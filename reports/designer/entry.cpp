/*
 * Opens the designer for the callers' template files. Each Design function builds or picks the
 * file path, checks that there is something to work on, and shows a load error itself.
 * OpenTemplateDesigner reads the file once, gives the designer its own template and the report a
 * copy, then blocks until the window closes. In these functions a true result means that the
 * designer ran, not that anything was saved.
 */
#include "reports/designer/entry.h"

#include "core/db/record.h"
#include "core/db/schema.h"
#include "core/dm.h"
#include "core/paths.h"
#include "platform/seams.h"
#include "reports/repinit.h"

#include <QFileInfo>

namespace {
bool g_open = false; // one designer at a time: a second trigger while one is open is refused
}

// The set's own fields come first, then the view columns it lacks. Names are compared without
// case, so a set field "hp" keeps out a view column "HP". With a null set and examinationView
// true, the list is the view columns alone.
QStringList DesignerFieldsOf(const RecordSet* set, bool examinationView) {
    QStringList out = set ? set->FieldNames() : QStringList();
    if (examinationView)
        for (const ViewColumn& c : StudyViewColumns())
            if (!out.contains(c.name, Qt::CaseInsensitive))
                out << c.name;
    return out;
}

bool OpenTemplateDesigner(QWidget* parent, rpt::Report& report, const QString& file,
                          const QList<DesignerFields>& sources, bool* saved, QString* error) {
    if (saved)
        *saved = false;
    // Refused without touching *error, which lets callers tell this from a failed load: an empty
    // message means nothing to show.
    if (g_open)
        return false;
    rpt::Template t = rpt::NewTemplate();
    // The bytes parsed are the ones the save later checks the file against.
    QByteArray bytes;
    FileStamp stamp;
    // When stamp.exists is false, parsing is skipped and t stays the new template made above.
    if (!ReadWholeFile(file, &bytes, &stamp, error) || (stamp.exists && !rpt::ParseTemplate(bytes, file, t, error)))
        return false;
    // The designer edits its own copy: preparing fills the report's objects (hospital name,
    // pictures), which must never end up in the saved template.
    report.setTemplate(t);
    DesignerOptions o;
    o.file = file;
    o.loaded = stamp;
    o.openDir = o.saveDir = QFileInfo(file).absolutePath();
    o.sources = sources;
    // Each preview loads the designer's current template into the caller's report, so after
    // closing, the report holds the last previewed template, or the loaded one if no preview ran.
    // The report is captured by reference and must outlive the modal run.
    o.prepare = [&report](const rpt::Template& tt, rpt::PreparedReport* out, QString* e) {
        report.setTemplate(tt);
        if (!report.prepare(e))
            return false;
        *out = report.prepared();
        return true;
    };
    g_open = true;
    ReportDesigner d(std::move(t), o, parent);
    RunDesigner(d);
    g_open = false;
    if (saved)
        *saved = d.savedOnce();
    return true;
}

// The type and paper are joined without a separator: 胃镜 and A4 give ReportFormat/胃镜A4.fr3.
bool DesignExamTypeTemplate(QWidget* parent, const QString& examType, const QString& paper) {
    const QString file = AppPath(QStringLiteral("ReportFormat/") + examType + paper + QStringLiteral(".fr3"));
    Trepform* f = repform();
    if (!QFileInfo(file).isFile() || !f)
        return false;
    QString e;
    if (!f->DesignTemplate(file, parent, &e)) {
        if (!e.isEmpty())
            sd::ShowError(e, QStringLiteral("修改报告格式"), parent);
        return false;
    }
    return true;
}

bool DesignListReport(QWidget* parent, rpt::Report& report, const QString& file, const RecordSet& archive) {
    if (archive.IsEmpty())
        return false;
    QString e;
    if (!OpenTemplateDesigner(parent, report, file,
                              {{QStringLiteral("db_ChangGui"), DesignerFieldsOf(&archive, false)}}, nullptr,
                              &e)) {
        if (!e.isEmpty())
            sd::ShowError(e, QStringLiteral("设计常规报表"), parent);
        return false;
    }
    return true;
}

bool DesignPathologyTemplate(QWidget* parent, PathologyTemplate which) {
    const QString name =
        which == PathologyTemplate::List ? QStringLiteral("病理送检.fr3") : QStringLiteral("病理申请单.fr3");
    const QString file = AppPath(QStringLiteral("ReportFormat/") + name);
    if (!QFileInfo(file).isFile()) {
        // The message says all there is; no load error after it.
        sd::ShowMessage(name + QStringLiteral(" 不存在!"), parent);
        return false;
    }
    if (!dm)
        return false;
    // The report receives pointers to these two locals. Declared before it, they are destroyed
    // after it, so keep this order.
    rpt::RecordSetSource list(&dm->SQD_BL_Qry, false);
    rpt::RecordSetSource specimens(&dm->Qry_BiaoBenRpt, false);
    rpt::Report report;
    report.setDataSource(QStringLiteral("db_sj"), &list);
    report.setDataSource(QStringLiteral("标本"), &specimens);
    QString e;
    if (!OpenTemplateDesigner(parent, report, file,
                              {{QStringLiteral("db_sj"), DesignerFieldsOf(&dm->SQD_BL_Qry, false)},
                               {QStringLiteral("标本"), DesignerFieldsOf(&dm->Qry_BiaoBenRpt, false)}},
                              nullptr, &e)) {
        if (!e.isEmpty())
            sd::ShowError(e, QStringLiteral("病理申请单"), parent);
        return false;
    }
    return true;
}
