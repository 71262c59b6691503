#include "core/editablecombo.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest>

class TestEditableCombo : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void completesFromTheFocusedBoxsOwnList();
};

// Two boxes share the one completer: each completes from its own list, case aside, and Return
// takes the completed item, as a box made editable by QComboBox does.
void TestEditableCombo::completesFromTheFocusedBoxsOwnList() {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* sites = new QComboBox;
    auto* doctors = new QComboBox;
    sites->addItems({QStringLiteral("胃窦"), QStringLiteral("Antrum"), QStringLiteral("Bulb")});
    doctors->addItems({QStringLiteral("Wang"), QStringLiteral("Bai"), QStringLiteral("胃镜医生")});
    for (QComboBox* box : {sites, doctors}) {
        MakeComboEditable(box);
        layout->addWidget(box);
        QVERIFY(box->isEditable());
        QVERIFY(box->lineEdit());
    }
    doctors->setEditText(QStringLiteral("李"));
    QCOMPARE(doctors->currentText(), QStringLiteral("李"));
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    struct Case {
        QComboBox* box;
        const char* typed;
        QString shown;
        int index; // after Return
    };
    const Case cases[] = {
        {sites, "b", QStringLiteral("bulb"), 2},
        {doctors, "b", QStringLiteral("bai"), 1},
        {sites, "an", QStringLiteral("antrum"), 1},
        {doctors, "胃", QStringLiteral("胃镜医生"), 2},
        {sites, "x", QStringLiteral("x"), -1},
    };
    for (const Case& c : cases) {
        c.box->setFocus();
        QTRY_VERIFY(c.box->hasFocus());
        c.box->lineEdit()->clear();
        // Typed one key at a time, as an input method hands over characters it composed.
        for (const QChar ch : QString::fromUtf8(c.typed)) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(c.box, &press);
        }
        QCOMPARE(c.box->lineEdit()->text(), c.shown);
        if (c.index < 0)
            continue;
        QTest::keyClick(c.box, Qt::Key_Return);
        QCOMPARE(c.box->currentIndex(), c.index);
    }
    // Its list opens with a scroll bar where one is needed, as an editable box's does.
    QCOMPARE(sites->view()->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
}

QTEST_MAIN(TestEditableCombo)
#include "test_editablecombo.moc"
