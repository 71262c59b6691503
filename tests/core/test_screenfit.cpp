#include "core/screenfit.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QtTest>

class TestScreenFit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fitsTheWindowOnTheArea_data();
    void fitsTheWindowOnTheArea();
    void everyWindowShownLiesOnItsScreen();
    void scrollAreaAsksForItsWholeContent();
};

void TestScreenFit::fitsTheWindowOnTheArea_data() {
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QMargins>("frame");
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<QRect>("fitted");
    // The patient form centred on a main window as tall as the screen.
    QTest::newRow("taller than the screen, above it")
        << QRect(214, -21, 938, 845) << QMargins() << QSize(400, 300) << QRect(214, 0, 938, 768);
    QTest::newRow("fits: unchanged") << QRect(100, 50, 600, 400) << QMargins() << QSize()
                                     << QRect(100, 50, 600, 400);
    QTest::newRow("past the right and bottom edges")
        << QRect(1000, 600, 600, 400) << QMargins() << QSize() << QRect(766, 368, 600, 400);
    QTest::newRow("left of and above the screen")
        << QRect(-300, -50, 600, 400) << QMargins() << QSize() << QRect(0, 0, 600, 400);
    // A window manager's title bar and borders stay on the screen too.
    QTest::newRow("frame kept on the screen")
        << QRect(0, 0, 1366, 768) << QMargins(4, 30, 4, 4) << QSize() << QRect(4, 30, 1358, 734);
    // Never below the window's minimum: its top left corner stays on the screen.
    QTest::newRow("minimum larger than the screen")
        << QRect(200, 100, 900, 900) << QMargins() << QSize(900, 850) << QRect(200, 0, 900, 850);
}

void TestScreenFit::fitsTheWindowOnTheArea() {
    QFETCH(QRect, geometry);
    QFETCH(QMargins, frame);
    QFETCH(QSize, minimum);
    QFETCH(QRect, fitted);
    QCOMPARE(FitWindowRect(geometry, frame, minimum, QRect(0, 0, 1366, 768)), fitted);
    // A panel along the top of the screen: the same, below it.
    QCOMPARE(FitWindowRect(geometry.translated(0, 32), frame, minimum, QRect(0, 32, 1366, 768)),
             fitted.translated(0, 32));
    QCOMPARE(FitWindowRect(geometry, frame, minimum, QRect()), geometry);
}

// Whatever size and place a window asked for, it comes up on the available part of its screen,
// also where it places itself as it shows.
void TestScreenFit::everyWindowShownLiesOnItsScreen() {
    KeepWindowsOnScreen();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    class PlacesItselfBelow : public QDialog {
    protected:
        void showEvent(QShowEvent* e) override {
            QDialog::showEvent(e);
            move(geometry().x(), screen()->availableGeometry().bottom() - 10);
        }
    };
    PlacesItselfBelow self;
    self.resize(300, 200);
    QDialog tall;
    auto* layout = new QVBoxLayout(&tall);
    auto* content = new QLabel(QStringLiteral("…"));
    content->setMinimumHeight(100);
    layout->addWidget(new ScrollWhenSmall(content), 1);
    auto* ok = new QPushButton(QStringLiteral("确定"));
    layout->addWidget(ok);
    tall.resize(area.width() + 200, area.height() + 300);
    tall.move(area.x() - 50, area.y() - 80);
    for (QDialog* d : {static_cast<QDialog*>(&self), &tall}) {
        d->show();
        QVERIFY(area.contains(d->frameGeometry()));
    }
    QVERIFY(tall.rect().contains(ok->geometry()));
}

void TestScreenFit::scrollAreaAsksForItsWholeContent() {
    auto* content = new QLabel;
    content->setMinimumSize(700, 900);
    ScrollWhenSmall area(content);
    QVERIFY(area.sizeHint().width() >= 700 && area.sizeHint().height() >= 900);
    // Lower than its content it scrolls; narrower it does not get.
    QVERIFY(area.minimumSizeHint().height() < 200);
    QVERIFY(area.minimumSizeHint().width() >= 700);
}

QTEST_MAIN(TestScreenFit)
#include "test_screenfit.moc"
