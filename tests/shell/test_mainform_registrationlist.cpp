// The main window and the outside registration system: the store it publishes, the call message
// from the test client, and the toolbar's registration list.
#include "core/db/schema.h"
#include "core/dm.h"
#include "core/mainvalues.h"
#include "dbfixture.h"
#include "fakes/registrationsystem.h"
#include "mainformpeers.h"
#include "patients/dengjiform.h"
#include "patients/handover.h"
#include "patients/registration.h"
#include "platform/windowmessages.h"
#include "platform/windowmessageserver.h"
#include "shell/mainwindow/mainform.h"

#include <QAction>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTableView>
#include <QtTest>

namespace {

struct Room {
    explicit Room(const QString& engine) : site(engine, pf) {
        sdtest::FreshRoom(pf);
        pf.write(QStringLiteral("VQset.ini"), QByteArray(sdtest::kRoomIni) + "[登记]\n登记模块=1\n");
        registrationValues() = RegistrationValues();
        if (!site.ok())
            return;
        CreateDataModule();
        examTypeValues().CurrentExamType = QStringLiteral("胃镜");
        form = std::make_unique<Tmainform>(nullptr, &peers);
    }
    ~Room() {
        form.reset();
        delete dm;
        dm = nullptr;
    }
    QString addRegistration(const QString& name, const QString& outpatient) {
        QSqlQuery q(site.db());
        q.prepare(QStringLiteral("INSERT INTO 登记信息 (brxm, sex, Age, AgeUnit, menzhenhao, JCState, DJ_date, "
                                 "ksmc, modality) VALUES (?, '男', '40', '岁', ?, 0, ?, '胃镜', 'ES')"));
        q.addBindValue(name);
        q.addBindValue(outpatient);
        q.addBindValue(DbDateTime(clock.current));
        if (!q.exec())
            return QString();
        QSqlQuery id(site.db());
        id.prepare(QStringLiteral("SELECT id FROM 登记信息 WHERE menzhenhao = ?"));
        id.addBindValue(outpatient);
        return id.exec() && id.next() ? id.value(0).toString() : QString();
    }
    TDengJiForm* list() const { return form->findChild<TDengJiForm*>(); }
    QString listedName(int row) const {
        auto* grid = list()->findChild<QTableView*>(QStringLiteral("DBGrid1"));
        return grid->model()->index(row, 2).data().toString();
    }
    int listedRows() const {
        return list()->findChild<QTableView*>(QStringLiteral("DBGrid1"))->model()->rowCount();
    }

    sdtest::FakeClock clock{QDateTime(QDate(2024, 3, 5), QTime(9, 0))};
    sdtest::ProgramFolder pf;
    sdtest::SiteDatabase site;
    sdtest::ScriptedPrompts prompts;
    sdtest::ShownPeers peers;
    std::unique_ptr<Tmainform> form;
};

} // namespace

class TestMainformRegistrationList : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void callMessageOpensTheListOnTheRegistration_data() { sdtest::addEngineRows(); }
    void callMessageOpensTheListOnTheRegistration();
};

void TestMainformRegistrationList::callMessageOpensTheListOnTheRegistration() {
    QFETCH(QString, engine);
    Room r(engine);
    QVERIFY(r.site.ok() && r.form);
    const QString first = r.addRegistration(QStringLiteral("郑浩"), QStringLiteral("MZ1"));
    const QString second = r.addRegistration(QStringLiteral("冯婷"), QStringLiteral("MZ2"));
    QVERIFY(!first.isEmpty() && !second.isEmpty());

    // The store names the window from its creation on, before it listens.
    const sdtest::FakeRegistrationSystem peer(HandOverStorePath());
    QCOMPARE(peer.ServerName(), sd::WindowServerName(Tmainform::kMainWindowMessageTitle));
    QCOMPARE(peer.CallMessage(), 1126);
    r.form->FormShow();
    QVERIFY(r.form->windowMessages()->isListening());
    QCOMPARE(peer.ServerName(), r.form->windowMessages()->serverName());

    // The list has never been opened: the call makes it and shows exactly that registration.
    QVERIFY(!r.list());
    QString error;
    QVERIFY2(peer.Call(second, &error), qPrintable(error));
    QTRY_VERIFY(r.list() && r.list()->isVisible());
    QCOMPARE(r.listedRows(), 1);
    QCOMPARE(r.listedName(0), QStringLiteral("冯婷"));
    QCOMPARE(registrationValues().CalledRegistrationId, second);

    // Messages that are not the call pass by: the fee-control texts share the window's socket.
    r.list()->hide();
    QSignalSpy heard(r.form->windowMessages(), &sd::WindowMessageServer::messageReceived);
    QVERIFY(sd::SendCopyDataText(Tmainform::kMainWindowMessageTitle, QStringLiteral("MAX")));
    QTRY_COMPARE(heard.count(), 1);
    QVERIFY(!r.list()->isVisible());

    // A call without an id opens the list with what it showed before.
    QVERIFY(peer.WriteRegistrationId(QString()));
    QVERIFY(peer.SendCall(&error));
    QTRY_VERIFY(r.list()->isVisible());
    QCOMPARE(r.listedRows(), 1);
    QCOMPARE(r.listedName(0), QStringLiteral("冯婷"));

    // A call while the list shows moves it to the new registration.
    QVERIFY(peer.Call(first, &error));
    QTRY_COMPARE(r.listedName(0), QStringLiteral("郑浩"));

    // The toolbar's "登记列表" with [登记] 登记模块 = 1 is the same list.
    r.list()->hide();
    r.form->findChild<QAction*>(QStringLiteral("TB_DengJiList"))->trigger();
    QVERIFY(r.list()->isVisible());
    QCOMPARE(r.form->findChildren<TDengJiForm*>().size(), 1);
    r.list()->hide();
}

QTEST_MAIN(TestMainformRegistrationList)
#include "test_mainform_registrationlist.moc"
