// The fee-control program's patient data: which fields a "LouFi" text fills and with what.
#include "patients/loufi.h"

#include <QtTest>

// Each row parses one text and compares all six fields, so a value that lands in the wrong field
// fails as well.
class TestLouFi : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fields_data();
    void fields();
};

void TestLouFi::fields_data() {
    // Columns: name, sex, age, doctor ("-" for a field the text leaves alone), outpatient, inpatient.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("want");
    QTest::newRow("example") << QStringLiteral("LouFi#xm_A#xb_男#nl_45#kdys_B#sfls_0012345#jcbj_mz")
                             << QStringList{"A", "男", "45", "B", "0012345", ""};
    QTest::newRow("inpatient") << QStringLiteral("LouFi#xm_A#sfls_20240101#jcbj_zy")
                               << QStringList{"A", "-", "-", "-", "", "20240101"};
    // The number is assigned only once the class is known, so the order of the two tags does not
    // matter.
    QTest::newRow("class before number") << QStringLiteral("LouFi#jcbj_zy#sfls_7")
                                         << QStringList{"-", "-", "-", "-", "", "7"};
    // Only zy makes the number an inpatient one; any other class, or none, leaves it with the
    // outpatients.
    QTest::newRow("other class") << QStringLiteral("LouFi#sfls_9#jcbj_tj") << QStringList{"-", "-", "-", "-", "9", ""};
    QTest::newRow("class with blanks") << QStringLiteral("LouFi#sfls_9#jcbj_ zy ")
                                       << QStringList{"-", "-", "-", "-", "", "9"};
    QTest::newRow("no tags") << QStringLiteral("LouFi") << QStringList{"-", "-", "-", "-", "", ""};
    QTest::newRow("name with a blank") << QStringLiteral("LouFi#xm_欧阳 修#xb_男")
                                       << QStringList{"欧阳 修", "男", "-", "-", "", ""};
    QTest::newRow("quotes are characters") << QStringLiteral("LouFi#xm_\"A B\"")
                                           << QStringList{"\"A B\"", "-", "-", "-", "", ""};
    // XM is not taken for xm, so the name stays untouched. The doctor's field receives kdy_C
    // whole, with nothing cut off.
    QTest::newRow("tags are case-sensitive") << QStringLiteral("LouFi#XM_A#kdy_C#sfls_1")
                                             << QStringList{"-", "-", "-", "kdy_C", "1", ""};
}

void TestLouFi::fields() {
    QFETCH(QString, text);
    QFETCH(QStringList, want);
    LouFiFields f;
    QVERIFY(ParseLouFi(text, &f));
    // These four are optional, so a field the text leaves alone differs from one it sets to empty.
    // The two numbers are plain texts, empty when not given.
    const std::optional<QString>* given[] = {&f.name, &f.sex, &f.age, &f.doctor};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(given[i]->value_or(QStringLiteral("-")), want[i]);
    QCOMPARE(f.outpatientNumber, want[4]);
    QCOMPARE(f.inpatientNumber, want[5]);
    // An empty text is refused, whereas a bare LouFi without tags is accepted.
    QVERIFY(!ParseLouFi(QString(), &f));
}

QTEST_MAIN(TestLouFi)
#include "test_loufi.moc"
