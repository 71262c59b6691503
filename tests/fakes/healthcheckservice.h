// A fake health-check web service on 127.0.0.1: serves its service description (WSDL) on a GET of
// any path ending in "?WSDL" and records every POSTed call, answering as the test asks (an answer, an HTTP
// 500 with a SOAP fault, or never). Runs on the thread that made it, so it answers while the caller's loop
// waits.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

class QTcpServer;
class QTcpSocket;

namespace sdtest {

struct HealthCheckCall {
    QByteArray path;
    QByteArray soapAction; // the header as sent, quotes included
    QByteArray contentType;
    QByteArray body;
    QString operation;                     // the first element of the Body
    QList<QPair<QString, QString>> values; // its child elements (local name, text) in order
};

class FakeHealthCheckService : public QObject {
    Q_OBJECT
public:
    enum class Style { Document, Rpc };
    // Deep: the answer nests 400,000 elements (2.8 MB). Huge: the answer declares 1.2 GB and is
    // sent as fast as the caller reads, until it is all sent or the caller hangs up.
    enum class Mode { Answer, Fault, Silent, Deep, Huge };
    static constexpr int kDeepElements = 400000;
    static constexpr qint64 kHugeBytes = qint64(1200) << 20;

    explicit FakeHealthCheckService(Style style = Style::Document, QObject* parent = nullptr);
    ~FakeHealthCheckService() override;

    // port 0 takes a free one.
    bool listen(quint16 port = 0);
    quint16 port() const;
    QString wsdlUrl() const;

    Mode mode = Mode::Answer;
    QString answer = QStringLiteral("1|上传成功");
    // When set, every call is appended there as one JSON line (the demo reads what arrived).
    QString recordFile;

    QList<HealthCheckCall> calls;
    int wsdlRequests = 0;
    // Bytes of huge answers written so far.
    qint64 hugeBytesSent = 0;

    QByteArray wsdl() const;
    // The parameter names the description gives, in order.
    static QStringList parameterNames();
    static QString soapAction();

private:
    void onReadyRead(QTcpSocket* s);
    void respond(QTcpSocket* s, int status, const QByteArray& contentType, const QByteArray& body);
    void record(const HealthCheckCall& call) const;
    void sendHuge(QTcpSocket* s);

    Style m_style;
    QTcpServer* m_server;
    QList<QTcpSocket*> m_held; // silent mode: connections never answered
};

} // namespace sdtest
