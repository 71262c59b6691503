// The record pages' editors: preparing the next case leaves the previous one's save alone; the
// memos' pop-up acts on the memo it was opened from.
#include "capture/imagepanelrvn.h"
#include "capture/imagestrip.h"
#include "core/examinhand.h"
#include "core/mainvalues.h"
#include "core/rights.h"
#include "mainstation.h"
#include "patients/patientform.h"
#include "reports/bodydiagram.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

namespace {

QImage colour(Qt::GlobalColor c) {
    QImage img(64, 48, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

// Room "胃镜一室" on a fresh site; examinations are added with a folder holding a few stills.
struct Station : sdtest::MainStation {
    explicit Station(const QString& engine) : MainStation(engine) {
        Operator().Rights.set(Right::Add, true);
        stationValues().PermittedExamTypes = {QStringLiteral("胃镜")};
        form->Act_LoadBzItemsExecute();
    }
    ~Station() override { ClearEditAllowed(); }
    QString folder(const QString& accnu) const {
        return pf.file(QStringLiteral("images/2024/03/05/") + accnu);
    }
    QString rpt(const QString& accnu, int n) const {
        return folder(accnu) + QStringLiteral("/RPT%1.jpg").arg(n);
    }
    int add(const QString& accnu, int stills = 0) {
        QDir().mkpath(folder(accnu));
        const Qt::GlobalColor colours[] = {Qt::red, Qt::green, Qt::blue};
        for (int i = 0; i < stills; ++i)
            colour(colours[i % 3])
                .save(QStringLiteral("%1/%2[n%3].jpg").arg(folder(accnu), accnu).arg(i + 1));
        return sdtest::AddStudy(site.db(), QStringLiteral("病人") + accnu,
                                {{QStringLiteral("档案号"), accnu},
                                 {QStringLiteral("检查类型"), QStringLiteral("胃镜")},
                                 {QStringLiteral("ImageDir"), QStringLiteral("\\2024\\03\\05\\") + accnu},
                                 {QStringLiteral("检查日期"), QDateTime(QDate(2024, 3, 5), QTime(8, 30))}});
    }
    QString stored(const QString& column, const QString& accnu) {
        return scalar(QStringLiteral("SELECT %1 FROM 检查信息 WHERE 档案号 = ?").arg(column), {accnu})
            .toString()
            .trimmed();
    }
    TIMagePanelRVN* strip(int i) const { return form->ImageStrip->StripTiles.at(i); }
};

} // namespace

class TestMainformChanges : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { sdtest::addEngineRows(); }
    void preparingTheNextCaseLeavesThePreviousSaveAlone();
    void memoPopupActsOnTheMemoItWasOpenedFrom();
};

// A new registration while W7 is in hand with text typed since the form opened: W7's save writes
// that text and keeps its report picture, caption and marker positions.
void TestMainformChanges::preparingTheNextCaseLeavesThePreviousSaveAlone() {
    QFETCH_GLOBAL(QString, engine);
    Station st(engine);
    QVERIFY2(st.site.ok(), qPrintable(st.site.error()));
    const int w7 = st.add(QStringLiteral("W7"), 1);
    QVERIFY(st.form->OpenStudyForWork(w7));
    st.form->PickPrintImage(st.strip(0));
    st.form->CaptionBox(1)->setEditText(QStringLiteral("胃窦"));
    auto* panel = st.form->findChild<TBodyDiagramPanel*>();
    QVERIFY(panel);
    panel->setMarkerPosition(2, QPoint(70, 33));
    QVERIFY(st.form->SaveInfoExecute());
    const QString marker = st.stored(QStringLiteral("标图2X"), QStringLiteral("W7"));
    QCOMPARE(marker, QStringLiteral("70"));

    // The patient form stays open beside the main window, where the operator goes on writing W7.
    st.form->AddPatientExecute();
    auto* pf = st.form->findChild<TPatientForm*>();
    QVERIFY(pf && pf->isVisible());
    st.form->N_sj->setPlainText(QStringLiteral("胃窦黏膜充血"));
    pf->findChild<QLineEdit*>(QStringLiteral("nameedt"))->setText(QStringLiteral("新病人"));
    pf->findChild<QComboBox*>(QStringLiteral("SheBeiXH_edt"))->setEditText(QStringLiteral("电子胃镜一号"));
    pf->findChild<QPushButton*>(QStringLiteral("RzBitBtn1"))->click();
    QVERIFY2(!pf->isVisible(), qPrintable(st.prompts.texts().join('|')));
    QVERIFY(!ExamInHand().Holds(w7));

    QCOMPARE(st.stored(QStringLiteral("内镜所见"), QStringLiteral("W7")), QStringLiteral("胃窦黏膜充血"));
    QVERIFY(QFileInfo::exists(st.rpt(QStringLiteral("W7"), 1)));
    QCOMPARE(st.stored(QStringLiteral("打印图像1"), QStringLiteral("W7")),
             QStringLiteral("\\2024\\03\\05\\W7\\RPT1.jpg"));
    QCOMPARE(st.stored(QStringLiteral("文字标图1"), QStringLiteral("W7")), QStringLiteral("胃窦"));
    QCOMPARE(st.stored(QStringLiteral("标图2X"), QStringLiteral("W7")), marker);
}

// Each memo's right button opens the shared pop-up, whose actions act on that memo alone.
void TestMainformChanges::memoPopupActsOnTheMemoItWasOpenedFrom() {
    QFETCH_GLOBAL(QString, engine);
    Station st(engine);
    QVERIFY2(st.site.ok(), qPrintable(st.site.error()));
    const int w7 = st.add(QStringLiteral("W7"));
    QVERIFY(st.form->OpenStudyForWork(w7));
    auto* pop = st.form->findChild<QMenu*>(QStringLiteral("PopEdit"));
    QVERIFY(pop);
    auto action = [pop](const char* text) {
        for (QAction* a : pop->actions())
            if (a->text() == QString::fromUtf8(text))
                return a;
        return static_cast<QAction*>(nullptr);
    };
    const QStringList memos = {QStringLiteral("N_sj"), QStringLiteral("N_zd"), QStringLiteral("N_jcmc"),
                               QStringLiteral("N_SQZD"), QStringLiteral("db_memo_His")};
    for (const QString& name : memos) {
        for (const QString& other : memos)
            st.form->findChild<QPlainTextEdit*>(other)->setPlainText(other + QStringLiteral("的文字"));
        auto* memo = st.form->findChild<QPlainTextEdit*>(name);
        emit memo->customContextMenuRequested(QPoint(2, 2));
        action("全选")->trigger();
        action("复制")->trigger();
        QCOMPARE(QApplication::clipboard()->text(), name + QStringLiteral("的文字"));
        emit memo->customContextMenuRequested(QPoint(2, 2));
        action("清空")->trigger();
        pop->hide();
        for (const QString& other : memos)
            QCOMPARE(st.form->findChild<QPlainTextEdit*>(other)->toPlainText(),
                     other == name ? QString() : other + QStringLiteral("的文字"));
    }
}

QTEST_MAIN(TestMainformChanges)
#include "test_mainform_changes.moc"
