// One report: a template, the data sources it reads by name, a fill hook, and the prepared pages
// made from them. Preparing lays the bands out page by page: the report title on the first page,
// the page header at the top and the page footer at the bottom of every page, master data once per
// row of its data source with the detail data that follows it, the report summary at the end.
// Memos that stretch grow with their text and continue on the next page when it runs out.
#pragma once

#include "reports/engine/datasource.h"
#include "reports/engine/model.h"
#include "reports/engine/prepared.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <functional>

namespace rpt {

class Report {
public:
    // Forgets the template and the prepared pages (the data sources and the hook stay).
    void clear();
    bool loadTemplate(const QString& file, QString* error);
    void setTemplate(Template t) { m_template = std::move(t); }
    const Template& templ() const { return m_template; }
    bool hasTemplate() const { return !m_template.pages.empty(); }

    // Not owned; nullptr removes it. Names are compared without regard to case.
    void setDataSource(const QString& name, DataSource* source);
    // Called once at the start of every preparation, before anything is laid out.
    void setBeforePrint(std::function<void(Report&)> hook) { m_beforePrint = std::move(hook); }
    // The date and time [Date] and [Time] show; invalid: the time of preparing.
    void setNow(const QDateTime& now) { m_now = now; }

    // Template objects and bands by name, without regard to case; nullptr when there is none.
    ReportObject* findObject(const QString& name);
    ReportBand* findBand(const QString& name);
    // Fill operations of the hook; each returns false (and changes nothing) when the template has no
    // such object or the picture cannot be read.
    bool setText(const QString& name, const QString& text);
    bool setPicture(const QString& name, const QString& file);
    bool setPictureImage(const QString& name, const QImage& image);
    // The Tag of a band or object.
    bool setTag(const QString& name, int tag);
    int tagOf(const QString& name) const;

    // Lays the report out into prepared(); false (with *error) when there is no template.
    bool prepare(QString* error = nullptr);
    const PreparedReport& prepared() const { return m_prepared; }
    PreparedReport& prepared() { return m_prepared; }
    void setPrepared(PreparedReport p) { m_prepared = std::move(p); }

private:
    Template m_template;
    QHash<QString, DataSource*> m_sources; // by lower-cased name
    std::function<void(Report&)> m_beforePrint;
    QDateTime m_now;
    PreparedReport m_prepared;
};

// The lines a memo's text breaks into at width millimetres (wrapping anywhere in Chinese text, at
// word boundaries in Latin text), with the height of one line; also used by the designer.
QStringList BreakLines(const QString& text, const FontSpec& font, double width, bool wrap,
                       double* lineHeight);

// The smallest size (points) a memo of a fixed size shrinks its font to before it grows its band.
constexpr double kMinFitFontSize = 6;

// A memo's text fitted into its box (mm, inside the memo's margins): at the memo's own font when the
// text fits, else at the largest size down to kMinFitFontSize (half points) at which it does; fits
// is false when it does not fit even there. A single line always fits the height, as it is shown.
struct MemoFit {
    FontSpec font;
    QStringList lines;
    double lineHeight = 0;
    bool fits = true;
};
MemoFit FitMemoText(const QString& text, const FontSpec& font, QSizeF box, bool wrap);
// The box inside a memo's margins.
QSizeF MemoTextBox(const QRectF& memo);

} // namespace rpt
