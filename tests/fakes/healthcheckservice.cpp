/*
 * Acts as a SOAP service on a bare TCP server. It hands out its description in document or RPC
 * style, takes posted calls apart into names and values, and replies as the mode says: a result, a
 * fault, silence, or a very deep or very long body. Each socket's bytes gather in onReadyRead
 * until a request is whole; a call is then stored, written to the record file if one is set, and
 * answered. All of it runs on Qt signals. Listening must come first, as the description and its
 * address contain the port.
 */
#include "healthcheckservice.h"

#include <memory>

#include <QDateTime>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QXmlStreamReader>
#include <memory>

namespace sdtest {

namespace {

// The document-style description, its SOAP action and its reply all build on this one value, so
// they agree with each other.
const char* const kNamespace = "http://tijian.example.org/service/";

// One call parameter with its XML Schema type. Both descriptions are generated from the table
// below, so a parameter added there appears in both styles, in the same order.
struct Param {
    const char* name;
    const char* type;
};
// Names unlike the workstation's own, so a client that does not read them from the description fails.
const Param kParams[] = {
    {"risPatientId", "string"}, {"hisPid", "string"},     {"hisItemId", "string"}, {"accNo", "string"},
    {"reportDoctor", "string"}, {"examDoctor", "string"}, {"findings", "string"},  {"diagnosis", "string"},
    {"imagePath", "string"},    {"imageList", "string"},  {"modality", "string"},  {"reportTime", "dateTime"},
    {"examTime", "dateTime"},
};

// In document style the parameters are child elements of one wrapper element declared in the
// schema. The SOAP 1.2 binding has a false action and an address on another port, so a client that
// picks it fails visibly.
QByteArray documentWsdl(const QByteArray& location) {
    QByteArray seq;
    for (const Param& p : kParams)
        seq += QByteArray("<s:element minOccurs=\"0\" maxOccurs=\"1\" name=\"") + p.name +
               "\" type=\"s:" + p.type + "\"/>";
    const QByteArray ns = kNamespace;
    // A SOAP 1.2 binding comes first, as such services publish both; the client must take the 1.1 one.
    return R"(<?xml version="1.0" encoding="utf-8"?>
<wsdl:definitions xmlns:s="http://www.w3.org/2001/XMLSchema" xmlns:soap="http://schemas.xmlsoap.org/wsdl/soap/"
  xmlns:soap12="http://schemas.xmlsoap.org/wsdl/soap12/" xmlns:tns=")" +
           ns + R"(" targetNamespace=")" + ns + R"(" xmlns:wsdl="http://schemas.xmlsoap.org/wsdl/">
  <wsdl:types>
    <s:schema elementFormDefault="qualified" targetNamespace=")" +
           ns + R"(">
      <s:element name="ReturnExamResultToTiJian"><s:complexType><s:sequence>)" +
           seq + R"(</s:sequence></s:complexType></s:element>
      <s:element name="ReturnExamResultToTiJianResponse"><s:complexType><s:sequence>
        <s:element minOccurs="0" maxOccurs="1" name="ReturnExamResultToTiJianResult" type="s:string"/>
      </s:sequence></s:complexType></s:element>
    </s:schema>
  </wsdl:types>
  <wsdl:message name="ReturnExamResultToTiJianSoapIn"><wsdl:part name="parameters" element="tns:ReturnExamResultToTiJian"/></wsdl:message>
  <wsdl:message name="ReturnExamResultToTiJianSoapOut"><wsdl:part name="parameters" element="tns:ReturnExamResultToTiJianResponse"/></wsdl:message>
  <wsdl:portType name="TiJianSoap">
    <wsdl:operation name="ReturnExamResultToTiJian">
      <wsdl:input message="tns:ReturnExamResultToTiJianSoapIn"/><wsdl:output message="tns:ReturnExamResultToTiJianSoapOut"/>
    </wsdl:operation>
  </wsdl:portType>
  <wsdl:binding name="TiJianSoap12" type="tns:TiJianSoap">
    <soap12:binding transport="http://schemas.xmlsoap.org/soap/http"/>
    <wsdl:operation name="ReturnExamResultToTiJian">
      <soap12:operation soapAction="wrong-binding" style="document"/>
      <wsdl:input><soap12:body use="literal"/></wsdl:input><wsdl:output><soap12:body use="literal"/></wsdl:output>
    </wsdl:operation>
  </wsdl:binding>
  <wsdl:binding name="TiJianSoap" type="tns:TiJianSoap">
    <soap:binding transport="http://schemas.xmlsoap.org/soap/http"/>
    <wsdl:operation name="ReturnExamResultToTiJian">
      <soap:operation soapAction=")" +
           ns + R"(ReturnExamResultToTiJian" style="document"/>
      <wsdl:input><soap:body use="literal"/></wsdl:input><wsdl:output><soap:body use="literal"/></wsdl:output>
    </wsdl:operation>
  </wsdl:binding>
  <wsdl:service name="TiJian">
    <wsdl:port name="TiJianSoap12" binding="tns:TiJianSoap12"><soap12:address location="http://127.0.0.1:1/wrong"/></wsdl:port>
    <wsdl:port name="TiJianSoap" binding="tns:TiJianSoap"><soap:address location=")" +
           location + R"("/></wsdl:port>
  </wsdl:service>
</wsdl:definitions>
)";
}

// In RPC style each parameter is a message part of its own with a plain type, and there is no
// schema. The namespace of the call comes from the soap:body element, and the action joins it to
// the operation with a "#".
QByteArray rpcWsdl(const QByteArray& location) {
    QByteArray parts;
    for (const Param& p : kParams)
        parts += QByteArray("<part name=\"") + p.name + "\" type=\"xsd:" + p.type + "\"/>";
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<definitions name="TiJian" targetNamespace="urn:TiJianService" xmlns:tns="urn:TiJianService"
  xmlns:soap="http://schemas.xmlsoap.org/wsdl/soap/" xmlns:xsd="http://www.w3.org/2001/XMLSchema"
  xmlns="http://schemas.xmlsoap.org/wsdl/">
  <message name="ReturnExamResultToTiJianRequest">)" +
           parts + R"(</message>
  <message name="ReturnExamResultToTiJianResponse"><part name="Result" type="xsd:string"/></message>
  <portType name="TiJianPort">
    <operation name="ReturnExamResultToTiJian">
      <input message="tns:ReturnExamResultToTiJianRequest"/><output message="tns:ReturnExamResultToTiJianResponse"/>
    </operation>
  </portType>
  <binding name="TiJianBinding" type="tns:TiJianPort">
    <soap:binding style="rpc" transport="http://schemas.xmlsoap.org/soap/http"/>
    <operation name="ReturnExamResultToTiJian">
      <soap:operation soapAction="urn:TiJianService#ReturnExamResultToTiJian"/>
      <input><soap:body use="encoded" namespace="urn:TiJianService" encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"/></input>
      <output><soap:body use="encoded" namespace="urn:TiJianService" encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"/></output>
    </operation>
  </binding>
  <service name="TiJianService">
    <port name="TiJianPort" binding="tns:TiJianBinding"><soap:address location=")" +
           location + R"("/></port>
  </service>
</definitions>
)";
}

// An answer that itself holds XML thus arrives as the text of the result and not as elements of
// the envelope.
QByteArray escaped(const QString& s) {
    return s.toHtmlEscaped().toUtf8();
}

} // namespace

FakeHealthCheckService::FakeHealthCheckService(Style style, QObject* parent)
    : QObject(parent), m_style(style), m_server(new QTcpServer(this)) {
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        // One signal can stand for several waiting connections, so all of them are taken.
        while (QTcpSocket* s = m_server->nextPendingConnection()) {
            // Moves the socket from the server's ownership to this object's: it goes at its
            // disconnect or, if still open, with the service.
            s->setParent(this);
            connect(s, &QTcpSocket::readyRead, this, [this, s] { onReadyRead(s); });
            connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        }
    });
}

FakeHealthCheckService::~FakeHealthCheckService() = default;

// Port 0 lets the system choose a free one, which port() then tells.
bool FakeHealthCheckService::listen(quint16 port) {
    return m_server->listen(QHostAddress::LocalHost, port);
}

quint16 FakeHealthCheckService::port() const {
    return m_server->serverPort();
}

QString FakeHealthCheckService::wsdlUrl() const {
    return QStringLiteral("http://127.0.0.1:%1/TiJianService.asmx?WSDL").arg(port());
}

// The calls go to the same address without the query, and it is built afresh each time from the
// port in use.
QByteArray FakeHealthCheckService::wsdl() const {
    const QByteArray location = QStringLiteral("http://127.0.0.1:%1/TiJianService.asmx").arg(port()).toUtf8();
    return m_style == Style::Document ? documentWsdl(location) : rpcWsdl(location);
}

QStringList FakeHealthCheckService::parameterNames() {
    QStringList names;
    for (const Param& p : kParams)
        names << QString::fromLatin1(p.name);
    return names;
}

// The action of the document style, whatever style is set; the RPC description names a different
// one.
QString FakeHealthCheckService::soapAction() {
    return QString::fromLatin1(kNamespace) + QStringLiteral("ReturnExamResultToTiJian");
}

// Called for each arrival, which may be any fragment of a request. What has come so far is kept as
// a property of the socket, so connections do not mix, and each early return leaves it there for
// the next call.
void FakeHealthCheckService::onReadyRead(QTcpSocket* s) {
    QByteArray buffer = s->property("buffer").toByteArray() + s->readAll();
    s->setProperty("buffer", buffer);
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    // Method, path and version. value() gives an empty string for a missing piece, so a broken
    // request line does not run past the list.
    const QList<QByteArray> request = lines.value(0).trimmed().split(' ');
    HealthCheckCall call;
    // Stays 0 without a Content-Length header, as in a usual GET, and the request is then whole at
    // the end of its head.
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon < 0)
            continue;
        // Header names ignore case in HTTP, so they are compared in lower case.
        const QByteArray name = lines[i].left(colon).trimmed().toLower();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        if (name == "content-length")
            length = value.toLongLong();
        else if (name == "soapaction")
            call.soapAction = value;
        else if (name == "content-type")
            call.contentType = value;
    }
    // The 4 is the blank line's two line ends. With the head ending at 200 and a Content-Length of
    // 500, nothing happens until 704 bytes are in.
    if (buffer.size() < headEnd + 4 + length)
        return;
    // Emptied before the reply, so later bytes on this socket do not bring the same request up
    // again.
    s->setProperty("buffer", QByteArray());
    call.path = request.value(1);
    call.body = buffer.mid(headEnd + 4, length);

    // Only a GET can fetch the description; a request with any other method is read as a call.
    if (request.value(0) == "GET") {
        if (!call.path.toLower().endsWith("?wsdl")) {
            respond(s, 404, "text/plain", "not found");
            return;
        }
        ++wsdlRequests;
        respond(s, 200, "text/xml; charset=utf-8", wsdl());
        return;
    }
    // Elements are told apart by depth: with the envelope at 1 and Body at 2, the operation is at
    // 3 and its parameters at 4. A SOAP header before Body is passed over, as bodyDepth is still
    // -1 then. Malformed XML ends the loop, and what was read up to there is kept.
    QXmlStreamReader xml(call.body);
    int depth = 0;
    int bodyDepth = -1;
    while (!xml.atEnd()) {
        const auto t = xml.readNext();
        if (t == QXmlStreamReader::StartElement) {
            ++depth;
            if (xml.name() == QLatin1String("Body") && bodyDepth < 0)
                bodyDepth = depth;
            else if (bodyDepth > 0 && depth == bodyDepth + 1)
                call.operation = xml.name().toString();
            else if (bodyDepth > 0 && depth == bodyDepth + 2) {
                // The name must be taken first, because readElementText moves the reader on to the
                // end tag. That tag never reaches the loop, so the depth is lowered here by hand.
                const QString name = xml.name().toString();
                call.values.append({name, xml.readElementText(QXmlStreamReader::IncludeChildElements)});
                --depth;
            }
        } else if (t == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    // Stored before the mode is looked at, so calls that get a fault or no reply are on record as
    // well.
    calls.append(call);
    record(call);

    switch (mode) {
    // The connection stays open without a byte of reply, so the caller waits until it gives up by
    // itself.
    case Mode::Silent:
        m_held << s;
        return;
    // SOAP 1.1 over HTTP sends a fault with status 500, so a client has to read the body of a
    // failed request to find the text.
    case Mode::Fault:
        respond(s, 500, "text/xml; charset=utf-8",
                "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
                "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><soap:Fault>"
                "<faultcode>soap:Server</faultcode><faultstring>体检系统内部错误</faultstring>"
                "</soap:Fault></soap:Body></soap:Envelope>");
        return;
    // The tags balance, so this is well-formed XML; only its nesting is out of the ordinary, which
    // tries the depth limit of the client's parser.
    case Mode::Deep: {
        const int n = kDeepElements;
        respond(s, 200, "text/xml; charset=utf-8",
                "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
                "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>" +
                    QByteArray("<a>").repeated(n) + QByteArray("</a>").repeated(n) +
                    "</soap:Body></soap:Envelope>");
        return;
    }
    case Mode::Huge:
        sendHuge(s);
        return;
    case Mode::Answer:
        break;
    }
    // The namespace and the inner element follow the description of the style in use: the schema's
    // result element for document, the message part Result for RPC.
    const QByteArray ns =
        m_style == Style::Document ? QByteArray(kNamespace) : QByteArray("urn:TiJianService");
    const QByteArray inner = m_style == Style::Document ? "ReturnExamResultToTiJianResult" : "Result";
    respond(s, 200, "text/xml; charset=utf-8",
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
            "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/"
            "\"><soap:Body><ReturnExamResultToTiJianResponse "
            "xmlns=\"" +
                ns + "\"><" + inner + ">" + escaped(answer) + "</" + inner +
                "></ReturnExamResultToTiJianResponse></soap:Body></soap:Envelope>");
}

// The length is counted in bytes of the encoded body, not in characters. Each reply ends its
// connection, so a client needs a new one for its next request.
void FakeHealthCheckService::respond(QTcpSocket* s, int status, const QByteArray& contentType,
                                     const QByteArray& body) {
    // Any status other than 200 and 404 gets the text of a 500.
    const QByteArray reason = status == 200 ? "OK" : status == 404 ? "Not Found" : "Internal Server Error";
    s->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\nContent-Type: " + contentType +
             "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" +
             body);
    // Closes only after the queued bytes have been sent, so the reply is not cut off.
    s->disconnectFromHost();
}

// Promises kHugeBytes and sends just that many, but the XML inside never closes its elements. A
// client meets the size long before it could meet the missing end.
void FakeHealthCheckService::sendHuge(QTcpSocket* s) {
    s->write("HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " +
             QByteArray::number(kHugeBytes) + "\r\nConnection: close\r\n\r\n");
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
                            "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><r>";
    s->write(head);
    // Starts at the length of the opening XML, since that is part of the promised body.
    auto sent = std::make_shared<qint64>(head.size());
    const QByteArray chunk(64 * 1024, 'x');
    // Only as much is queued as the caller takes, so this side's memory stays small.
    auto pump = [this, s, sent, chunk] {
        // Tops the queue up to about 1 MiB. If nothing has left yet, 16 chunks of 64 KiB are
        // queued on the first call, and more follow only as the caller reads. A caller that hangs
        // up ends the loop through the state check.
        while (s->state() == QAbstractSocket::ConnectedState && s->bytesToWrite() < (1 << 20) &&
               *sent < kHugeBytes) {
            // Cuts the last chunk so that the total meets the Content-Length exactly.
            const qint64 n = std::min<qint64>(chunk.size(), kHugeBytes - *sent);
            s->write(chunk.constData(), n);
            *sent += n;
            // Counts the filler put in the queue, without the opening XML; part of it may not have
            // reached the caller.
            hugeBytesSent += n;
        }
        if (*sent >= kHugeBytes)
            s->disconnectFromHost();
    };
    // The connected copy and the direct call below share one count through the pointer, so no byte
    // is counted twice.
    connect(s, &QTcpSocket::bytesWritten, this, pump);
    pump();
}

// Appends one JSON object per line. The values are a list of name and value pairs, which keeps
// their order and any repeated name, as an object would not. If the file cannot be opened, the
// call is still in calls.
void FakeHealthCheckService::record(const HealthCheckCall& call) const {
    if (recordFile.isEmpty())
        return;
    QJsonArray values;
    for (const auto& v : call.values)
        values.append(QJsonArray{v.first, v.second});
    const QJsonObject o{{QStringLiteral("received"), QDateTime::currentDateTime().toString(Qt::ISODate)},
                        {QStringLiteral("soapAction"), QString::fromUtf8(call.soapAction)},
                        {QStringLiteral("operation"), call.operation},
                        {QStringLiteral("values"), values}};
    QFile f(recordFile);
    if (f.open(QIODevice::WriteOnly | QIODevice::Append))
        f.write(QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n');
}

} // namespace sdtest
