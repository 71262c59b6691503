/*
 * Checks the registry of text controls that phrases are written into. RegisterTextTarget ties a
 * control to its form and kind, FindTextTarget finds it by form and object name, and a write then
 * passes or fails by kind, flag, gate and read-only state. OpenPhrasePad hands a request to the
 * opener that is set. Flag and opener outlive a single test, so the flag is cleared before each
 * one and the opener emptied after use.
 */
#include "core/rights.h"
#include "core/texttarget.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QtTest>

class TestTextTarget : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls init before each test slot. plainAndBoundWrites leaves the flag set, so
    // without this a later test would find bound fields open.
    void init() { ClearEditAllowed(); }
    void kindTags();
    void foundByFormAndName();
    void plainAndBoundWrites();
    void destroyedControlLeaves();
    void padOpenerHook();
};

void TestTextTarget::kindTags() {
    for (TextTargetKind k : {TextTargetKind::DBEdit, TextTargetKind::Memo, TextTargetKind::Edit,
                             TextTargetKind::DBMemo, TextTargetKind::DBComboBox})
        QCOMPARE(TextTargetKindFromTag(TextTargetKindTag(k)), k);
    // Tags are read without regard to case; an unknown one gives an empty result, not a default
    // kind.
    QCOMPARE(TextTargetKindFromTag(QStringLiteral("trzmemo")), TextTargetKind::Memo);
    QVERIFY(!TextTargetKindFromTag(QStringLiteral("TRzLabel")));
    QVERIFY(TextTargetKindIsBound(TextTargetKind::DBComboBox));
    QVERIFY(!TextTargetKindIsBound(TextTargetKind::Edit));
}

void TestTextTarget::foundByFormAndName() {
    QWidget a, b;
    auto* inA = new QLineEdit(&a);
    inA->setObjectName(QStringLiteral("sq_SJ"));
    auto* inB = new QPlainTextEdit(&b);
    inB->setObjectName(QStringLiteral("sq_SJ"));
    RegisterTextTarget(&a, inA, TextTargetKind::Edit);
    RegisterTextTarget(&b, inB, TextTargetKind::Memo);
    // Both forms hold a control of this name, so the form is part of the key.
    QCOMPARE(FindTextTarget(&a, QStringLiteral("SQ_sj"))->control(), inA);
    QCOMPARE(FindTextTarget(&b, QStringLiteral("sq_SJ"))->control(), inB);
    QVERIFY(!FindTextTarget(&a, QStringLiteral("sq_BL")));
    // A second registration of the name replaces the first.
    RegisterTextTarget(&a, inA, TextTargetKind::DBEdit);
    QCOMPARE(TextTargetsOf(&a).size(), 1);
    QCOMPARE(FindTextTarget(&a, QStringLiteral("sq_SJ"))->kindTag(), QStringLiteral("TRzDBEdit"));
}

void TestTextTarget::plainAndBoundWrites() {
    QWidget form;
    auto* plain = new QLineEdit(&form);
    plain->setObjectName(QStringLiteral("plain"));
    auto* memo = new QPlainTextEdit(&form);
    memo->setObjectName(QStringLiteral("memo"));
    memo->setPlainText(QStringLiteral("x"));
    auto* combo = new QComboBox(&form);
    combo->setObjectName(QStringLiteral("combo"));
    combo->setEditable(true);
    RegisterTextTarget(&form, plain, TextTargetKind::Edit);
    // The reference is still used after combo is registered, so adding a target must not move
    // earlier ones.
    TextTarget& bound = RegisterTextTarget(&form, memo, TextTargetKind::DBMemo);
    int written = 0;
    bool gateOpen = true;
    // Called for writes that go through: the refusals leave the count at 0, the first accepted
    // append makes it 1.
    bound.setWritten([&] { ++written; });
    bound.setWriteGate([&] { return gateOpen; });
    RegisterTextTarget(&form, combo, TextTargetKind::DBComboBox);

    // A plain box is written without the edit-allowed flag; a bound field is not.
    QVERIFY(FindTextTarget(&form, QStringLiteral("plain"))->appendText(QStringLiteral("甲")));
    QCOMPARE(plain->text(), QStringLiteral("甲"));
    QVERIFY(!FindTextTarget(&form, QStringLiteral("memo"))->appendText(QStringLiteral("a")));
    QVERIFY(!FindTextTarget(&form, QStringLiteral("combo"))->setText(QStringLiteral("a")));
    QCOMPARE(memo->toPlainText(), QStringLiteral("x"));
    QCOMPARE(written, 0);

    SetEditAllowed();
    QVERIFY(bound.appendText(QStringLiteral("a")));
    QCOMPARE(bound.text(), QStringLiteral("xa"));
    QCOMPARE(written, 1);
    QVERIFY(FindTextTarget(&form, QStringLiteral("combo"))->setText(QStringLiteral("胃镜")));
    QCOMPARE(combo->currentText(), QStringLiteral("胃镜"));
    // The window's own gate and a read-only control refuse too.
    gateOpen = false;
    QVERIFY(!bound.setText(QStringLiteral("y")));
    gateOpen = true;
    memo->setReadOnly(true);
    QVERIFY(!bound.setText(QStringLiteral("y")));
    QCOMPARE(memo->toPlainText(), QStringLiteral("xa"));
}

// Deleting the control removes its entry while the form lives on, so no lookup returns a target
// with a dead pointer.
void TestTextTarget::destroyedControlLeaves() {
    QWidget form;
    auto* e = new QLineEdit(&form);
    e->setObjectName(QStringLiteral("gone"));
    RegisterTextTarget(&form, e, TextTargetKind::Edit);
    delete e;
    QVERIFY(!FindTextTarget(&form, QStringLiteral("gone")));
    QVERIFY(TextTargetsOf(&form).isEmpty());
}

void TestTextTarget::padOpenerHook() {
    QWidget form;
    auto* e = new QLineEdit(&form);
    e->setObjectName(QStringLiteral("sq_BL"));
    const PhrasePadRequest req{&form, QStringLiteral("sq_BL"), QStringLiteral("病理"), {}};
    SetPhrasePadOpener({});
    RegisterTextTarget(&form, e, TextTargetKind::Edit);
    QVERIFY(!OpenPhrasePad(req));
    QList<PhrasePadRequest> seen;
    SetPhrasePadOpener([&](const PhrasePadRequest& r) { seen << r; });
    // An unregistered name is turned away before the opener runs, so seen ends with one request,
    // not two.
    QVERIFY(!OpenPhrasePad({&form, QStringLiteral("unknown"), {}, {}}));
    QVERIFY(OpenPhrasePad(req));
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen[0].hint, QStringLiteral("病理"));
    QCOMPARE(seen[0].form, &form);
    // The opener refers to the local seen and must not outlast this slot.
    SetPhrasePadOpener({});
}

QTEST_MAIN(TestTextTarget)
#include "test_texttarget.moc"
