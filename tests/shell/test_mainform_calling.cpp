// The main window's calling-server and door-screen connections, against fake peers.
#include "core/callinglinks.h"
#include "core/dm.h"
#include "core/mainvalues.h"
#include "dbfixture.h"
#include "fakes/textpeer.h"
#include "mainformpeers.h"
#include "patients/dengjiform.h"
#include "patients/queueform.h"
#include "shell/mainwindow/mainform.h"
#include "shell/mainwindow/mainpeers.h"

#include <QAction>
#include <QLabel>
#include <QTimer>
#include <QtTest>

namespace {

class QuietPeers : public sdtest::QuietPeers {
public:
    void KillHelperProcesses() override {}
};

struct Room {
    explicit Room(const QString& engine) : site(engine, pf) {
        ResetMainValues();
        pf.write(
            QStringLiteral("VQset.ini"),
            QStringLiteral(
                "[HOST]\n机器名称=胃镜一室\n[默认]\ndemo=0\n[log]\npath=log\n[登记]\n叫号屏ip=127.0.0.1\n"
                "叫号屏port=%1\n[RoomScreen]\nB_useRoomScreen=1\nS_RoomScreenIp=127.0.0.1\n"
                "I_RoomScreenPort=%2\n")
                .arg(server.port())
                .arg(doorScreen.port())
                .toUtf8());
        CreateDataModule();
        examTypeValues().CurrentExamType = QStringLiteral("胃镜");
        form = std::make_unique<Tmainform>(nullptr, &peers);
    }
    ~Room() {
        form.reset();
        delete dm;
        dm = nullptr;
    }
    QString status() const { return form->Rsp_HjScreen->text(); }

    sdtest::FakeTextPeer server, doorScreen;
    sdtest::ProgramFolder pf;
    sdtest::SiteDatabase site;
    sdtest::ScriptedPrompts prompts;
    QuietPeers peers;
    std::unique_ptr<Tmainform> form;
};

} // namespace

class TestMainformCalling : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void doorScreenTextsAreHeldUntilConnected();
    void callingServerStatusFollowsItsOwnConnection();
    void callsReachTheServerWithoutTheButton();
    void queueWindowOpensFromTheToolbar();
};

void TestMainformCalling::doorScreenTextsAreHeldUntilConnected() {
    Room r(QStringLiteral("sqlite"));
    QVERIFY(r.site.ok());
    // Blank texts are dropped without opening anything.
    r.form->SendToRoomScreen(QStringLiteral("   "));
    QTest::qWait(100);
    QCOMPARE(r.doorScreen.connections(), 0);
    // Of the texts given while the connection opens, the newest goes as soon as it is open.
    r.form->SendToRoomScreen(QStringLiteral("A012号甲;"));
    r.form->SendToRoomScreen(QStringLiteral("A013号乙;"));
    const QByteArray both = WireBytes(QStringLiteral("A013号乙;"));
    QVERIFY(r.doorScreen.waitForBytes(both.size()));
    QCOMPARE(r.doorScreen.received(), both);
    QCOMPARE(r.doorScreen.connections(), 1);
    // The door screen's events leave the calling server's status alone.
    QCOMPARE(r.status(), QString());

    // Switched off in the settings: nothing more is sent.
    mainSettings().UseRoomScreen = false;
    r.form->SendToRoomScreen(QStringLiteral("A014号丙;"));
    QTest::qWait(100);
    QCOMPARE(r.doorScreen.received(), both);
}

void TestMainformCalling::callingServerStatusFollowsItsOwnConnection() {
    Room r(QStringLiteral("sqlite"));
    QVERIFY(r.site.ok());
    r.form->ConnectCallScreen();
    QTRY_COMPARE(r.status(), QStringLiteral("已联接到叫号屏"));
    QCOMPARE(r.server.connections(), 1);
    QVERIFY(!r.form->TimerJiaoHao->isActive());
    // Already open: the opening error is shown to the operator.
    r.form->ConnectCallScreen();
    QCOMPARE(r.prompts.shown.size(), 1);
    r.server.dropConnections();
    QTRY_COMPARE(r.status(), QStringLiteral("已断开叫号屏"));
    // A changed port is used by the next opening.
    sdtest::FakeTextPeer other;
    mainSettings().CallingServerPort = other.port();
    r.form->ConnectCallScreen();
    QTRY_COMPARE(other.connections(), 1);
}

void TestMainformCalling::callsReachTheServerWithoutTheButton() {
    Room r(QStringLiteral("sqlite"));
    QVERIFY(r.site.ok());
    TQueueFrom* q = r.form->QueueForm();
    // Never opened in this run: the call opens the link to the peer of the settings and follows.
    const QString first = QStringLiteral("ZDHJ^ZDID:1^PDHM:A001^NAME:甲^ZSNM:胃镜一室^DLMC:胃镜");
    QVERIFY(q->SendToCallScreen(first));
    QVERIFY(r.server.waitForBytes(WireBytes(first).size()));
    QCOMPARE(r.server.received(), WireBytes(first));
    QTRY_COMPARE(r.status(), QStringLiteral("已联接到叫号屏"));
    // The server dropped the link: the next call opens it again by itself.
    r.server.dropConnections();
    QTRY_COMPARE(r.status(), QStringLiteral("已断开叫号屏"));
    r.server.clear();
    const QString second = QStringLiteral("ZDHJ^ZDID:2^PDHM:A002^NAME:乙^ZSNM:胃镜一室^DLMC:胃镜");
    QVERIFY(q->SendToCallScreen(second));
    QVERIFY(r.server.waitForBytes(WireBytes(second).size()));
    QCOMPARE(r.server.received(), WireBytes(second));
    QCOMPARE(r.server.connections(), 2);
    QVERIFY(!r.prompts.sawText(QStringLiteral("发送数据出错，请检查通讯参数!")));
}

void TestMainformCalling::queueWindowOpensFromTheToolbar() {
    Room r(QStringLiteral("sqlite"));
    QVERIFY(r.site.ok());
    r.form->findChild<QAction*>(QStringLiteral("TB_DengJiList"))->trigger();
    TQueueFrom* q = r.form->QueueForm();
    QVERIFY(q->isVisible());
    QCOMPARE(q->windowTitle(), QStringLiteral("工作列表"));
    QTRY_COMPARE(q->CurrentQueueRoom.roomName, QStringLiteral("胃镜一室"));
    q->close();
    // With the outside registration list chosen, that list opens instead of the queue window.
    mainSettings().RegistrationModule = 1;
    r.form->findChild<QAction*>(QStringLiteral("TB_DengJiList"))->trigger();
    QVERIFY(!q->isVisible());
    QVERIFY(r.form->DengJiForm()->isVisible());
    QCOMPARE(r.form->DengJiForm()->windowTitle(), QStringLiteral("登记列表"));
    r.form->DengJiForm()->hide();
}

QTEST_MAIN(TestMainformCalling)
#include "test_mainform_calling.moc"
