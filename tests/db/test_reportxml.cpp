// The report XML written at printing, from a record of the view on both engines.
#include "core/daylog.h"
#include "core/db/record.h"
#include "core/reportxml.h"
#include "dbfixture.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

// Runs ExportReportXmlFrom on a record set opened on a site database and checks what it leaves
// behind: the report.xml file, the start of the export program and the lines in the day log. The
// written file goes through parse into a Parsed, so the checks compare decoded names and values
// and not raw bytes. One test follows a filled record through a whole export and then repeats it
// under worse conditions; the other drives the cases that end in a log line alone. Both run once
// per engine and share the day log folder setting, which they set first and clear last.
struct Parsed {
    QString root, rootNs, element, elementNs;
    QStringList names;
    QHash<QString, QString> values;
    QString error;
};

// Fits a root with one child: the first start element fills root, and a later one overwrites
// element while its attributes add up in names and values. names keeps the document order, which
// the hash loses. Malformed XML ends the loop, because atEnd() is also true after an error, and
// the reason is left in error.
Parsed parse(const QByteArray& xml) {
    Parsed p;
    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        r.readNext();
        if (!r.isStartElement())
            continue;
        if (p.root.isEmpty()) {
            p.root = r.name().toString();
            p.rootNs = r.namespaceUri().toString();
            continue;
        }
        p.element = r.name().toString();
        p.elementNs = r.namespaceUri().toString();
        for (const QXmlStreamAttribute& a : r.attributes()) {
            p.names << a.name().toString();
            p.values.insert(a.name().toString(), a.value().toString());
        }
    }
    if (r.hasError())
        p.error = r.errorString();
    return p;
}

} // namespace

class TestReportXml : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Rows added here are global: QtTest runs the whole set of tests once per row, and the tests
    // read the engine with QFETCH_GLOBAL.
    void initTestCase_data() { sdtest::addEngineRows(); }
    void writesTheRecordAndStartsTheExport();
    void guardsOnlyLog();
};

// The order matters here: the full export comes first, because the later steps compare with it.
// The number of starts must stay at one and the file must stay as it was.
void TestReportXml::writesTheRecordAndStartsTheExport() {
    QFETCH_GLOBAL(QString, engine);
    sdtest::ProgramFolder pf;
    sdtest::RecordingLauncher launcher;
    SD_SITE_DATABASE(site, engine, pf);
    SetDayLogDir(pf.file(QStringLiteral("log")));
    QSqlQuery q(site.db());
    q.prepare(QStringLiteral("INSERT INTO 病人信息 (姓名, 性别, 年龄) VALUES (?, ?, ?)"));
    q.addBindValue(QStringLiteral("张三"));
    q.addBindValue(QStringLiteral("男"));
    q.addBindValue(45);
    QVERIFY(q.exec());
    // The pid is selected from the patient table, so the examination is tied to the patient
    // inserted above without reading the new id back.
    q.prepare(QStringLiteral(
        "INSERT INTO 检查信息 (pid, 档案号, \"初/复诊\", 内镜所见, 镜下诊断, 检查日期, 检查医生) "
        "SELECT pid, ?, ?, ?, ?, ?, ? FROM 病人信息"));
    q.addBindValue(QStringLiteral("W24001"));
    q.addBindValue(QStringLiteral("复诊"));
    // The ampersand, the angle bracket and the quotes would break an attribute if written raw. The
    // parsed value must equal this text again.
    q.addBindValue(QStringLiteral("胃窦 & 胃角 <2cm> \"溃疡\""));
    // QString("") is empty but not null, so it is stored as empty text. The null variant bound
    // last is stored as NULL. The export has to keep the two apart: an empty attribute for the
    // first, no attribute for the second.
    q.addBindValue(QString(""));
    // Stored with milliseconds; the attribute is expected without them, as 2024-03-05 08:07:09.
    q.addBindValue(QStringLiteral("2024-03-05 08:07:09.000"));
    q.addBindValue(QVariant(QMetaType::fromType<QString>())); // null
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    pf.write(QStringLiteral("ExportApp/Dunmore"), "#!/bin/sh\n");
    QFile::setPermissions(pf.file(QStringLiteral("ExportApp/Dunmore")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir().mkpath(pf.file(QStringLiteral("images/e")));

    RecordSet rec(site.db().connectionName(), StudyViewTargets());
    QString e;
    QVERIFY2(rec.Open(QStringLiteral("SELECT * FROM 检查档案"), {}, &e), qPrintable(e));
    const QString folder = pf.file(QStringLiteral("images/e"));
    // The number passed must equal the record's own 档案号, otherwise the export stops with a log
    // line, as guardsOnlyLog shows.
    ExportReportXmlFrom(rec, QStringLiteral("W24001"), folder);

    const QByteArray xml = pf.read(QStringLiteral("images/e/report.xml"));
    QVERIFY(xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ESDATA xmlns=\"ESD\"><ReportInfo "));
    // The declaration is 38 bytes and its line break the 39th, so mid(40) begins just after the
    // "<" of ESDATA. trimmed() allows a line break at the very end.
    QVERIFY(!xml.mid(40).trimmed().contains('\n')); // nothing but the declaration on a line of its own
    const Parsed p = parse(xml);
    QVERIFY2(p.error.isEmpty(), qPrintable(p.error));
    QCOMPARE(p.root, QStringLiteral("ESDATA"));
    QCOMPARE(p.rootNs, QStringLiteral("ESD"));
    QCOMPARE(p.element, QStringLiteral("ReportInfo"));
    QCOMPARE(p.elementNs, QStringLiteral("ESD"));
    // The notice comes before the fields, so index 0 is fixed and the record's first column lands
    // at index 1.
    QCOMPARE(p.names.value(0), QStringLiteral("EsDataFrom"));
    QCOMPARE(p.values.value(QStringLiteral("EsDataFrom")), kReportXmlNotice);
    QCOMPARE(p.names.value(1), QStringLiteral("姓名"));
    // A slash is not allowed in an XML name, so the column 初/复诊 is written as 初_复诊.
    QCOMPARE(p.values.value(QStringLiteral("初_复诊")), QStringLiteral("复诊"));
    QVERIFY(!p.names.contains(QStringLiteral("初/复诊")));
    QCOMPARE(p.values.value(QStringLiteral("内镜所见")), QStringLiteral("胃窦 & 胃角 <2cm> \"溃疡\""));
    QVERIFY(p.values.contains(QStringLiteral("镜下诊断"))); // empty text, not null
    QCOMPARE(p.values.value(QStringLiteral("镜下诊断")), QString());
    QVERIFY(!p.names.contains(QStringLiteral("检查医生"))); // null
    QVERIFY(!p.names.contains(QStringLiteral("病理诊断")));
    QVERIFY(!p.names.contains(QStringLiteral("照片")));
    QCOMPARE(p.values.value(QStringLiteral("年龄")), QStringLiteral("45"));
    QCOMPARE(p.values.value(QStringLiteral("检查日期")), QStringLiteral("2024-03-05 08:07:09"));
    // The attributes follow the record's columns (the mixed-case names in the view's spelling).
    QStringList recordOrder;
    // Builds the expected order from the record itself: each column name gets the same slash
    // replacement, and a column without an attribute, such as the null 检查医生, is passed over.
    // mid(1) then drops the notice, which is no column.
    for (const QString& f : rec.FieldNames())
        if (p.values.contains(QString(f).replace(QLatin1Char('/'), QLatin1Char('_'))))
            recordOrder << QString(f).replace(QLatin1Char('/'), QLatin1Char('_'));
    QCOMPARE(p.names.mid(1), recordOrder);
    QVERIFY(p.names.contains(QStringLiteral("StudyId")));

    QCOMPARE(launcher.started.size(), 1);
    QCOMPARE(launcher.started[0].program, pf.file(QStringLiteral("ExportApp/Dunmore")));
    QCOMPARE(launcher.started[0].args, QStringList{folder + QStringLiteral("/report.xml")});
    QCOMPARE(launcher.started[0].workDir, pf.file(QStringLiteral("ExportApp")));
    QVERIFY(launcher.started[0].hidden);
    QVERIFY(QString::fromUtf8(pf.read(QStringLiteral("log/") + QFileInfo(DayLogFileName()).fileName()))
                .contains(QStringLiteral("当前病人:[W24001] - 输出的xml完成!") + folder +
                          QStringLiteral("/report.xml")));

    // Without the export program the file is still written; a missing folder is an error for the caller.
    QFile::remove(pf.file(QStringLiteral("ExportApp/Dunmore")));
    ExportReportXmlFrom(rec, QStringLiteral("W24001"), folder);
    // Still one start, the one from the first export: with the program gone nothing more was
    // launched.
    QCOMPARE(launcher.started.size(), 1);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, ExportReportXmlFrom(rec, QStringLiteral("W24001"),
                                                                     pf.file(QStringLiteral("none/x"))));
    // On a full disk the export fails naming the file and the file of the last export stays.
    const QByteArray last = pf.read(QStringLiteral("images/e/report.xml"));
    QString why;
    {
        // The report must be larger than this limit for the write to fail. The inner block
        // confines the limit, so the checks after it run without one.
        sdtest::FileSizeLimit full(256);
        try {
            ExportReportXmlFrom(rec, QStringLiteral("W24001"), folder);
        } catch (const std::runtime_error& ex) {
            why = QString::fromUtf8(ex.what());
        }
    }
    QVERIFY2(why.contains(folder + QStringLiteral("/report.xml")), qPrintable(why));
    QCOMPARE(pf.read(QStringLiteral("images/e/report.xml")), last);
    SetDayLogDir(QString());
}

// Takes one RecordSet through three refusals: not opened yet, opened with no rows, and opened on
// W2 while W3 is asked for. None of them may throw or leave a report.xml; each is told apart by
// its own log text.
void TestReportXml::guardsOnlyLog() {
    QFETCH_GLOBAL(QString, engine);
    sdtest::ProgramFolder pf;
    SD_SITE_DATABASE(site, engine, pf);
    SetDayLogDir(pf.file(QStringLiteral("log")));
    QSqlQuery q(site.db());
    QVERIFY(q.exec(QStringLiteral("INSERT INTO 病人信息 (姓名) VALUES ('李四')")));
    QVERIFY(q.exec(QStringLiteral("INSERT INTO 检查信息 (pid, 档案号) SELECT pid, 'W2' FROM 病人信息")));
    RecordSet rec(site.db().connectionName(), StudyViewTargets());
    const QString folder = pf.path();
    ExportReportXmlFrom(rec, QStringLiteral("W2"), folder);
    // No examination has this number, so the set is open but empty, which is a different case from
    // the closed set before it.
    QVERIFY(rec.Open(QStringLiteral("SELECT * FROM 检查档案 WHERE 档案号 = ?"), {QStringLiteral("none")}));
    ExportReportXmlFrom(rec, QStringLiteral("W2"), folder);
    QVERIFY(rec.Open(QStringLiteral("SELECT * FROM 检查档案")));
    ExportReportXmlFrom(rec, QStringLiteral("W3"), folder);
    QVERIFY(!QFileInfo::exists(pf.file(QStringLiteral("report.xml"))));
    const QString log =
        QString::fromUtf8(pf.read(QStringLiteral("log/") + QFileInfo(DayLogFileName()).fileName()));
    QVERIFY(log.contains(QStringLiteral("当前病人:[W2] - 输出的xml出错:数据集为关闭状态!")));
    QVERIFY(log.contains(QStringLiteral("当前病人:[W2] - 输出的xml出错:数据集记录数量为0!")));
    QVERIFY(
        log.contains(QStringLiteral("当前病人:[W3] - 输出的xml出错:要导出的数据记录中的accnu与入参不同!")));
    SetDayLogDir(QString());
}

QTEST_MAIN(TestReportXml)
#include "test_reportxml.moc"
