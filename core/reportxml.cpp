/*
 * Turns one examination row into an XML document, saves it as report.xml and hands its path to an
 * external program. ExportReportXmlFrom checks the row and does it all in one go; a caller can
 * instead run WriteReportXml first and ReportXmlInPlace later, once the file has its final place.
 * Both ways build the same document, with each value formatted by its column's type in the study
 * view.
 */
#include "core/reportxml.h"

#include "core/daylog.h"
#include "core/db/record.h"
#include "core/db/schema.h"
#include "core/dm.h"
#include "core/paths.h"
#include "core/pubconfig.h"
#include "core/wholefile.h"
#include "platform/seams.h"

#include <QDir>
#include <QFileInfo>
#include <QXmlStreamWriter>
#include <stdexcept>

const QString kReportXmlNotice = QStringLiteral("本报告数据由内镜工作站客户端(Zuvan)在打印时导出!");

QString ReportXmlValue(const QString& column, const QVariant& value) {
    // A column the study view does not know gives a negative index and is written as plain text.
    const int idx = StudyViewColumnIndex(column);
    const ColType type = idx >= 0 ? StudyViewColumns()[idx].type : ColType::Text;
    switch (type) {
    case ColType::Bool:
        return value.toInt() != 0 ? QStringLiteral("True") : QStringLiteral("False");
    case ColType::DateTime: {
        const QDateTime t = DateTimeFromDb(value);
        // A date that cannot be read goes out as its stored text, so the value is not lost.
        return t.isValid() ? t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : value.toString();
    }
    case ColType::Integer:
    case ColType::Identity:
        return QString::number(value.toLongLong());
    case ColType::Money:
        // Fifteen significant digits drop binary rounding noise and trailing zeros: 0.1 + 0.2 goes
        // out as 0.3, and 12.50 as 12.5.
        return QString::number(value.toDouble(), 'g', 15);
    default:
        return value.toString();
    }
}

QByteArray ReportXmlDocument(const QStringList& fields, const QVariantList& values) {
    QByteArray body;
    QXmlStreamWriter w(&body);
    w.setAutoFormatting(false);
    // Declared before the start element so that xmlns lands on ESDATA itself; without it the
    // writer would make up a prefix for the names.
    w.writeDefaultNamespace(QStringLiteral("ESD"));
    w.writeStartElement(QStringLiteral("ESD"), QStringLiteral("ESDATA"));
    // The tag stays open for the attributes written after it, so nothing but attributes may come
    // before writeEndElement, which closes ESDATA.
    w.writeEmptyElement(QStringLiteral("ESD"), QStringLiteral("ReportInfo"));
    w.writeAttribute(QStringLiteral("EsDataFrom"), kReportXmlNotice);
    for (int i = 0; i < fields.size(); ++i) {
        const QString& field = fields[i];
        if (field == QStringLiteral("照片"))
            continue;
        // A row shorter than its field list counts as null at the end, and those columns are left
        // out.
        const QVariant v = i < values.size() ? values[i] : QVariant();
        if (v.isNull() || !v.isValid())
            continue;
        QString name = field;
        // "/" is not allowed in an XML name: a column "A/B" becomes the attribute A_B.
        name.replace(QLatin1Char('/'), QLatin1Char('_'));
        w.writeAttribute(name, ReportXmlValue(field, v));
    }
    w.writeEndElement();
    w.writeEndDocument();
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") + body;
}

QByteArray ReportXmlDocument(const RecordSet& record) {
    QVariantList values;
    for (const QString& field : record.FieldNames())
        values << record.Value(field);
    return ReportXmlDocument(record.FieldNames(), values);
}

void ExportReportXmlFrom(const RecordSet& record, const QString& ArchiveNumber, const QString& Folder) {
    const QString head = QStringLiteral("当前病人:[") + ArchiveNumber + QStringLiteral("] - ");
    if (!record.IsOpen()) {
        DayLogWrite(head + QStringLiteral("输出的xml出错:数据集为关闭状态!"));
        return;
    }
    if (record.IsEmpty()) {
        DayLogWrite(head + QStringLiteral("输出的xml出错:数据集记录数量为0!"));
        return;
    }
    // The set may stand on another examination's row; comparing the numbers keeps that patient's
    // data from going out under this one.
    if (record.AsString(QStringLiteral("档案号")) != ArchiveNumber) {
        DayLogWrite(head + QStringLiteral("输出的xml出错:要导出的数据记录中的accnu与入参不同!"));
        return;
    }
    QVariantList values;
    for (const QString& field : record.FieldNames())
        values << record.Value(field);
    // The file is written while the arguments are worked out, so a failed save throws before
    // anything is logged as complete or started.
    ReportXmlInPlace(ArchiveNumber, WriteReportXml(record.FieldNames(), values, Folder));
}

QString WriteReportXml(const QStringList& fields, const QVariantList& values, const QString& Folder) {
    const QString file = QDir(Folder).filePath(QStringLiteral("report.xml"));
    QString error;
    if (!SaveWholeFile(file, ReportXmlDocument(fields, values), &error))
        throw std::runtime_error(error.toStdString());
    return file;
}

void ReportXmlInPlace(const QString& ArchiveNumber, const QString& file) {
    DayLogWrite(QStringLiteral("当前病人:[") + ArchiveNumber + QStringLiteral("] - 输出的xml完成!") + file);
    StartReportXmlExport(file);
}

void StartReportXmlExport(const QString& file) {
    const QString exportDir = AppPath(QStringLiteral("ExportApp"));
    const QString program = ProgramFile(exportDir, QStringLiteral("Dunmore.bat"));
    if (QFileInfo::exists(file) && !program.isEmpty())
        sd::launcher().startDetached(program, {file}, exportDir, true);
}

// Exports whichever row PatiengQry stands on; the number check in ExportReportXmlFrom decides
// whether it is the one asked for.
void Tdm::ExportReportXml(const QString& ArchiveNumber, const QString& Folder) {
    ExportReportXmlFrom(PatiengQry, ArchiveNumber, Folder);
}
