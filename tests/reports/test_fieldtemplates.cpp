// Field templates on ModGeneal: classes and templates of one type and field, add, change and
// delete by the database's mGuid, the refresh that ends on the last class's first template, and
// the text written back.
#include "core/daylog.h"
#include "dbfixture.h"
#include "reports/templates/fieldtemplates.h"

#include <QFile>
#include <QSqlQuery>
#include <QtTest>

class TestFieldTemplates : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void addChangeDeleteAndRefresh_data() { sdtest::addEngineRows(); }
    void addChangeDeleteAndRefresh();
    void writtenText_data();
    void writtenText();
    void orderBox_data();
    void orderBox();
};

void TestFieldTemplates::addChangeDeleteAndRefresh() {
    QFETCH(QString, engine);
    sdtest::ProgramFolder pf;
    SD_SITE_DATABASE(site, engine, pf, false);
    SetDayLogDir(pf.file(QStringLiteral("log")));
    const FieldTemplateStore store(site.db());
    const FieldTemplateKey complaint{QStringLiteral("胃镜"), QStringLiteral("主诉")};

    // A field without templates: nothing listed, nothing read.
    FieldTemplateView empty = RefreshFieldTemplates(store, complaint);
    QVERIFY(empty.classes.isEmpty() && empty.templates.isEmpty() && !empty.first);

    const QString pain = store.InsertFieldTemplate(complaint, QStringLiteral("症状"), QStringLiteral("腹痛"), 2,
                                                   QStringLiteral("上腹痛'三天'"));
    const QString reflux = store.InsertFieldTemplate(complaint, QStringLiteral("症状"), QStringLiteral("反酸"), 1,
                                                     QStringLiteral("反酸烧心"));
    const QString review = store.InsertFieldTemplate(complaint, QStringLiteral("复查"), QStringLiteral("术后"), 0,
                                                     QStringLiteral("息肉术后复查"));
    // An empty class makes a template of the class with an empty name.
    const QString noClass = store.InsertFieldTemplate(complaint, QString(), QStringLiteral("无类"), 0,
                                                      QStringLiteral("x"));
    // Another field and another type keep their own.
    store.InsertFieldTemplate({QStringLiteral("胃镜"), QStringLiteral("治疗")}, QStringLiteral("症状"),
                              QStringLiteral("止血"), 0, QStringLiteral("予以止血"));
    store.InsertFieldTemplate({QStringLiteral("肠镜"), QStringLiteral("主诉")}, QStringLiteral("症状"),
                              QStringLiteral("便血"), 0, QStringLiteral("便血一周"));
    // The database makes the keys: each one its own.
    QVERIFY(!pain.isEmpty() && !reflux.isEmpty() && !review.isEmpty() && !noClass.isEmpty());
    QCOMPARE(QSet<QString>({pain, reflux, review, noClass}).size(), 4);

    bool ok = false;
    QStringList classes = store.LoadFieldTemplateClasses(complaint, &ok);
    QVERIFY(ok);
    classes.sort();
    QCOMPARE(classes, (QStringList{QString(), QStringLiteral("复查"), QStringLiteral("症状")}));
    const QList<FieldTemplateRow> symptoms = store.LoadFieldTemplates(complaint, QStringLiteral("症状"), &ok);
    QCOMPARE(symptoms.size(), 2);
    QCOMPARE(symptoms.at(0).title, QStringLiteral("反酸")); // by MDisplayIndex
    QCOMPARE(symptoms.at(1).guid, pain);

    // The refresh ends on the last class as the database groups them, and on its lowest order.
    const QStringList grouped = store.LoadFieldTemplateClasses(complaint);
    const FieldTemplateView v = RefreshFieldTemplates(store, complaint);
    QCOMPARE(v.currentClass, grouped.last());
    QVERIFY(v.first);
    QCOMPARE(v.first->guid, v.templates.first().guid);
    QCOMPARE(v.first->cls, grouped.last());

    // A change rewrites all six columns; quotes stay as typed.
    bool changed = false;
    QVERIFY(store.UpdateFieldTemplate(pain, {QStringLiteral("肠镜"), QStringLiteral("治疗")}, QStringLiteral("新类"),
                                      7, QStringLiteral("改后'文本'"), QStringLiteral("新标题"), &changed));
    QVERIFY(changed);
    const std::optional<FieldTemplateRecord> r = store.ReadFieldTemplate(pain);
    QVERIFY(r);
    QCOMPARE(r->title, QStringLiteral("新标题"));
    QCOMPARE(r->value, QStringLiteral("改后'文本'"));
    QCOMPARE(r->cls, QStringLiteral("新类"));
    QCOMPARE(r->order, 7);
    QCOMPARE(sdtest::QueryColumn(site.db(), QStringLiteral("SELECT MType || MField AS k FROM ModGeneal WHERE mGuid = ?"),
                                 {pain}, QStringLiteral("k")),
             QStringList{QStringLiteral("肠镜治疗")});
    QVERIFY(store.UpdateFieldTemplate(QStringLiteral("{none}"), complaint, QString(), 0, QString(), QString(), &changed));
    QVERIFY(!changed);

    // Deleting with nothing read deletes nothing; with a key, that row only.
    const auto count = [&] {
        return sdtest::QueryColumn(site.db(), QStringLiteral("SELECT count(*) AS n FROM ModGeneal"), {},
                                   QStringLiteral("n"));
    };
    QCOMPARE(count(), QStringList{QStringLiteral("6")});
    QVERIFY(store.DeleteFieldTemplate(QString()));
    QCOMPARE(count(), QStringList{QStringLiteral("6")});
    QVERIFY(store.DeleteFieldTemplate(reflux));
    QCOMPARE(count(), QStringList{QStringLiteral("5")});
    QVERIFY(!store.ReadFieldTemplate(reflux));

    // The day log names the statements and their values.
    QFile log(DayLogFileName());
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    QVERIFY(text.contains(QStringLiteral("sql参数:mtype='胃镜',mfield='主诉'")));
    QVERIFY(text.contains(QStringLiteral("检索到模板分类记录数量:=3")));
    QVERIFY(text.contains(QStringLiteral(",mclass=症状")));
    QVERIFY(text.contains(QStringLiteral(" 得模板内容:=改后'文本'")));
    SetDayLogDir(QString());
}

void TestFieldTemplates::writtenText_data() {
    QTest::addColumn<bool>("append");
    QTest::addColumn<QString>("result");
    QTest::newRow("append") << true << QStringLiteral("AB");
    QTest::newRow("replace") << false << QStringLiteral("B");
}

void TestFieldTemplates::writtenText() {
    QFETCH(bool, append);
    QFETCH(QString, result);
    QCOMPARE(FieldTemplateResult(append, QStringLiteral("A"), QStringLiteral("B")), result);
}

void TestFieldTemplates::orderBox_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value"); // -1: refused
    QTest::newRow("whole") << "12" << 12;
    QTest::newRow("blanks") << " 3 " << 3;
    QTest::newRow("negative") << "-2" << -2;
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("decimal") << "1.5" << -1;
    QTest::newRow("letters") << "abc" << -1;
    QTest::newRow("too large") << "99999999999" << -1;
}

void TestFieldTemplates::orderBox() {
    QFETCH(QString, text);
    QFETCH(int, value);
    const std::optional<int> n = ParseFieldTemplateOrder(text);
    QCOMPARE(n.has_value(), value != -1);
    if (n)
        QCOMPARE(*n, value);
}

QTEST_GUILESS_MAIN(TestFieldTemplates)
#include "test_fieldtemplates.moc"
