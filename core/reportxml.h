// The report XML written when a report is printed: the current examination record as the
// attributes of one element, for the site's export program that passes it on to other systems.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantList>

class RecordSet;

// The notice that opens every export.
extern const QString kReportXmlNotice;

// The document of the set's current row: <ESDATA xmlns="ESD"><ReportInfo EsDataFrom=... .../></ESDATA>,
// one attribute per column in the record's order except 照片, "/" in names written "_", null columns left
// out.
QByteArray ReportXmlDocument(const RecordSet& record);
// The same of one row given as its columns and values (a row kept from an earlier moment).
QByteArray ReportXmlDocument(const QStringList& fields, const QVariantList& values);
// A value as the export writes it: whole numbers plainly, Booleans "True"/"False", date-times
// "yyyy-MM-dd HH:mm:ss", amounts with a decimal point.
QString ReportXmlValue(const QString& column, const QVariant& value);

// Writes Folder/report.xml from record when its current row is ArchiveNumber's, and starts the
// export program ExportApp/Dunmore of the program folder with the file's path. Every outcome is
// written to the day log; a file that cannot be saved throws std::runtime_error (the caller's
// print step reports it and stops).
void ExportReportXmlFrom(const RecordSet& record, const QString& ArchiveNumber, const QString& Folder);

// The halves of the export, for a print that writes its files first and hands them on only once
// the report is marked printed: Folder/report.xml of the row (throws std::runtime_error naming the
// file when it cannot be saved), and, once the file is where it stays, the day log's line naming it
// with the start of the export program (nothing is started when the file or the program is missing).
QString WriteReportXml(const QStringList& fields, const QVariantList& values, const QString& Folder);
void ReportXmlInPlace(const QString& ArchiveNumber, const QString& file);
void StartReportXmlExport(const QString& file);
