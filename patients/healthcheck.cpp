#include "patients/healthcheck.h"

#include "core/daylog.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

const QString kWsdlNs = QStringLiteral("http://schemas.xmlsoap.org/wsdl/");
const QString kSoapBindingNs = QStringLiteral("http://schemas.xmlsoap.org/wsdl/soap/");
const QString kXsdNs = QStringLiteral("http://www.w3.org/2001/XMLSchema");
const QString kXsiNs = QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");
const QString kEnvelopeNs = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
const QString kEncodingNs = QStringLiteral("http://schemas.xmlsoap.org/soap/encoding/");

// A read XML element: enough of a tree to walk service descriptions and envelopes.
struct Node {
    QString ns;
    QString name;
    QXmlStreamAttributes attributes;
    QString text;
    QList<Node> children;

    QString attr(const char* n) const { return attributes.value(QLatin1String(n)).toString(); }
    const Node* child(const QString& cns, const char* cname) const {
        for (const Node& c : children)
            if (c.ns == cns && c.name == QLatin1String(cname))
                return &c;
        return nullptr;
    }
    QList<const Node*> all(const QString& cns, const char* cname) const {
        QList<const Node*> out;
        for (const Node& c : children)
            if (c.ns == cns && c.name == QLatin1String(cname))
                out << &c;
        return out;
    }
    const Node* firstElement() const { return children.isEmpty() ? nullptr : &children.first(); }
};

// No description or envelope the service sends nests this deep or holds this many elements; a text
// that does is refused before its tree can use up memory (or the stack, as the tree is freed).
constexpr int kMaxTreeDepth = 256;
constexpr int kMaxTreeElements = 20000;

bool readTree(const QByteArray& text, Node* root, QString* error) {
    QXmlStreamReader xml(text);
    QList<Node*> stack;
    bool haveRoot = false;
    int elements = 0;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            if (stack.size() >= kMaxTreeDepth) {
                *error = QStringLiteral("元素嵌套超过 %1 层").arg(kMaxTreeDepth);
                *root = Node();
                return false;
            }
            if (++elements > kMaxTreeElements) {
                *error = QStringLiteral("元素超过 %1 个").arg(kMaxTreeElements);
                *root = Node();
                return false;
            }
            Node n{xml.namespaceUri().toString(), xml.name().toString(), xml.attributes(), {}, {}};
            if (stack.isEmpty()) {
                *root = n;
                stack << root;
                haveRoot = true;
            } else {
                stack.last()->children.append(n);
                stack << &stack.last()->children.last();
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            stack.removeLast();
            break;
        case QXmlStreamReader::Characters:
            if (!stack.isEmpty())
                stack.last()->text += xml.text();
            break;
        default:
            break;
        }
    }
    if (xml.hasError() || !haveRoot) {
        *error = xml.hasError() ? xml.errorString() : QStringLiteral("empty document");
        return false;
    }
    return true;
}

// "tns:Name" → "Name".
QString localPart(const QString& qname) {
    const qsizetype colon = qname.indexOf(QLatin1Char(':'));
    return colon < 0 ? qname : qname.mid(colon + 1);
}

bool fail(QString* error, const QString& why) {
    if (error)
        *error = why;
    return false;
}

// Characters XML 1.0 cannot carry are left out rather than making the envelope unreadable.
QString xmlSafe(const QString& s) {
    QString out;
    out.reserve(s.size());
    for (QChar c : s)
        if (c.unicode() >= 0x20 || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            out += c;
    return out;
}

// A user and password written into the address (http://user:secret@host/...) are used to log in
// and never shown: every text that leaves the client goes through this.
QString withoutUserInfo(QString text, const QString& address) {
    static const QRegularExpression userInfo(QStringLiteral("([A-Za-z][A-Za-z0-9+.-]*://)[^/?#\\s]*@"));
    text.replace(userInfo, QStringLiteral("\\1"));
    const QUrl url(address.trimmed());
    for (const QString& secret : {url.password(QUrl::FullyDecoded), url.password(QUrl::FullyEncoded)})
        if (!secret.isEmpty())
            text.replace(secret, QStringLiteral("***"));
    return text;
}

TCallWebServices*& serviceSlot() {
    static TCallWebServices* service = nullptr;
    return service;
}

} // namespace

bool ParseWsdl(const QByteArray& wsdl, const QString& operation, WsdlOperation* out, QString* error) {
    Node root;
    QString why;
    if (!readTree(wsdl, &root, &why))
        return fail(error, QStringLiteral("服务描述无法读取: ") + why);
    if (root.ns != kWsdlNs || root.name != QLatin1String("definitions"))
        return fail(error, QStringLiteral("服务描述无效: 不是 WSDL 文档"));
    const QString targetNs = root.attr("targetNamespace");

    // The SOAP 1.1 binding that holds the operation.
    const Node* bindingOp = nullptr;
    QString bindingStyle;
    for (const Node* b : root.all(kWsdlNs, "binding")) {
        const Node* soap = b->child(kSoapBindingNs, "binding");
        if (!soap)
            continue;
        for (const Node* o : b->all(kWsdlNs, "operation"))
            if (o->attr("name") == operation) {
                bindingOp = o;
                bindingStyle = soap->attr("style");
            }
        if (bindingOp)
            break;
    }
    if (!bindingOp)
        return fail(error, QStringLiteral("服务描述中没有 SOAP 1.1 操作 ") + operation);

    WsdlOperation op;
    op.operation = operation;
    QString style = bindingStyle;
    if (const Node* so = bindingOp->child(kSoapBindingNs, "operation")) {
        op.soapAction = so->attr("soapAction");
        if (!so->attr("style").isEmpty())
            style = so->attr("style");
    }
    op.style =
        style == QLatin1String("rpc") ? WsdlOperation::Style::Rpc : WsdlOperation::Style::DocumentWrapped;
    QString bodyNs;
    if (const Node* in = bindingOp->child(kWsdlNs, "input"))
        if (const Node* body = in->child(kSoapBindingNs, "body")) {
            op.encoded = body->attr("use") == QLatin1String("encoded");
            bodyNs = body->attr("namespace");
        }

    for (const Node* s : root.all(kWsdlNs, "service"))
        for (const Node* p : s->all(kWsdlNs, "port"))
            if (const Node* a = p->child(kSoapBindingNs, "address"); a && op.location.isEmpty())
                op.location = a->attr("location");
    if (op.location.isEmpty())
        return fail(error, QStringLiteral("服务描述中没有 SOAP 1.1 服务地址"));

    // The input message of the operation in the port type.
    QString inputMessage;
    for (const Node* pt : root.all(kWsdlNs, "portType"))
        for (const Node* o : pt->all(kWsdlNs, "operation"))
            if (o->attr("name") == operation)
                if (const Node* in = o->child(kWsdlNs, "input"))
                    inputMessage = localPart(in->attr("message"));
    const Node* message = nullptr;
    for (const Node* m : root.all(kWsdlNs, "message"))
        if (m->attr("name") == inputMessage)
            message = m;
    if (!message)
        return fail(error, QStringLiteral("服务描述中没有操作 %1 的输入消息").arg(operation));
    const QList<const Node*> parts = message->all(kWsdlNs, "part");

    if (op.style == WsdlOperation::Style::Rpc) {
        for (const Node* p : parts)
            op.parameters << p->attr("name");
        op.bodyNamespace = bodyNs.isEmpty() ? targetNs : bodyNs;
    } else {
        // Wrapped: one part naming the element whose sequence lists the parameters.
        if (parts.size() != 1 || parts.first()->attr("element").isEmpty())
            return fail(error,
                        QStringLiteral("服务描述的操作 %1 不是 document/literal 包装形式").arg(operation));
        op.wrapperElement = localPart(parts.first()->attr("element"));
        const Node* types = root.child(kWsdlNs, "types");
        const Node* wrapper = nullptr;
        const Node* schemaOf = nullptr;
        if (types)
            for (const Node* schema : types->all(kXsdNs, "schema"))
                for (const Node* e : schema->all(kXsdNs, "element"))
                    if (e->attr("name") == op.wrapperElement) {
                        wrapper = e;
                        schemaOf = schema;
                    }
        if (!wrapper)
            return fail(error, QStringLiteral("服务描述中没有元素 ") + op.wrapperElement);
        op.bodyNamespace = schemaOf->attr("targetNamespace");
        op.qualifiedParameters = schemaOf->attr("elementFormDefault") == QLatin1String("qualified");
        if (const Node* ct = wrapper->child(kXsdNs, "complexType"))
            if (const Node* seq = ct->child(kXsdNs, "sequence"))
                for (const Node* e : seq->all(kXsdNs, "element"))
                    op.parameters << e->attr("name");
    }
    *out = op;
    return true;
}

bool BuildSoapEnvelope(const WsdlOperation& op, const QList<SoapValue>& values, QByteArray* envelope,
                       QString* error) {
    if (values.size() != op.parameters.size())
        return fail(error, QStringLiteral("服务描述的操作 %1 有 %2 个参数, 回传有 %3 个值")
                               .arg(op.operation)
                               .arg(op.parameters.size())
                               .arg(values.size()));
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    w.writeNamespace(kEnvelopeNs, QStringLiteral("soap"));
    w.writeNamespace(kXsiNs, QStringLiteral("xsi"));
    w.writeNamespace(kXsdNs, QStringLiteral("xsd"));
    w.writeStartElement(kEnvelopeNs, QStringLiteral("Envelope"));
    w.writeStartElement(kEnvelopeNs, QStringLiteral("Body"));
    const bool rpc = op.style == WsdlOperation::Style::Rpc;
    const bool qualified = !rpc && op.qualifiedParameters;
    if (qualified) {
        w.writeDefaultNamespace(op.bodyNamespace);
        w.writeStartElement(op.bodyNamespace, op.wrapperElement);
    } else {
        w.writeNamespace(op.bodyNamespace, QStringLiteral("tns"));
        w.writeStartElement(op.bodyNamespace, rpc ? op.operation : op.wrapperElement);
        if (rpc && op.encoded)
            w.writeAttribute(kEnvelopeNs, QStringLiteral("encodingStyle"), kEncodingNs);
    }
    for (qsizetype i = 0; i < values.size(); ++i) {
        const SoapValue& v = values.at(i);
        if (qualified)
            w.writeStartElement(op.bodyNamespace, op.parameters.at(i));
        else
            w.writeStartElement(op.parameters.at(i));
        if (rpc && op.encoded)
            w.writeAttribute(kXsiNs, QStringLiteral("type"),
                             v.isDate ? QStringLiteral("xsd:dateTime") : QStringLiteral("xsd:string"));
        w.writeCharacters(v.isDate ? v.date.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
                                   : xmlSafe(v.text));
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    *envelope = out;
    return true;
}

bool ExtractSoapAnswer(const QByteArray& response, QString* answer, QString* error) {
    Node root;
    QString why;
    if (!readTree(response, &root, &why))
        return fail(error, QStringLiteral("应答无法读取: ") + why);
    const Node* body = root.ns == kEnvelopeNs && root.name == QLatin1String("Envelope")
                           ? root.child(kEnvelopeNs, "Body")
                           : nullptr;
    if (!body)
        return fail(error, QStringLiteral("应答不是 SOAP 信封"));
    const Node* first = body->firstElement();
    if (!first)
        return fail(error, QStringLiteral("应答的 Body 为空"));
    if (first->ns == kEnvelopeNs && first->name == QLatin1String("Fault")) {
        QString text;
        for (const Node& c : first->children)
            if (c.name == QLatin1String("faultstring"))
                text = c.text.trimmed();
        return fail(error,
                    QStringLiteral("服务返回错误: ") + (text.isEmpty() ? QStringLiteral("(无说明)") : text));
    }
    *answer = first->firstElement() ? first->firstElement()->text : first->text;
    return true;
}

TCallWebServices::TCallWebServices(const QString& Url, int Flag) : Url(Url), Flag(Flag) {}

bool TCallWebServices::CallReturnExamResult(const QString& Ris_PatientId, const QString& His_pid,
                                            const QString& HisItemId, const QString& ArchiveNo,
                                            const QString& ReportDoctor, const QString& ExamDoctor,
                                            const QString& Findings, const QString& Diagnosis,
                                            const QString& ServerFolder, const QString& PictureList,
                                            const QDateTime& Date1, const QDateTime& Date2, QString& Answer,
                                            QString* error) {
    Answer.clear();
    const QList<SoapValue> values = {SoapValue::Text(Ris_PatientId),
                                     SoapValue::Text(His_pid),
                                     SoapValue::Text(HisItemId),
                                     SoapValue::Text(ArchiveNo),
                                     SoapValue::Text(ReportDoctor),
                                     SoapValue::Text(ExamDoctor),
                                     SoapValue::Text(Findings),
                                     SoapValue::Text(Diagnosis),
                                     SoapValue::Text(ServerFolder),
                                     SoapValue::Text(PictureList),
                                     SoapValue::Text(HealthCheckNames::FixedModality),
                                     SoapValue::Date(Date1),
                                     SoapValue::Date(Date2)};
    if (m_busy)
        // Not logged: the call already running reports for itself.
        return fail(error, QStringLiteral("上一次回传尚未结束"));
    m_busy = true;
    QString why;
    const bool ok = call(values, Answer, &why);
    why = withoutUserInfo(why, Url);
    m_busy = false;
    if (!ok) {
        Answer.clear();
        DayLogWrite(HealthCheckNames::ReturnFailedPrefix + why);
        if (error)
            *error = why;
    }
    return ok;
}

namespace {

struct HttpResult {
    int status = 0;
    QByteArray body;
    QString error; // set when there is no usable answer
};

// One request, waited for in a local loop that handles no input, until it ends or the deadline passes.
HttpResult runRequest(QNetworkAccessManager& nam, QNetworkRequest request, const QByteArray* post,
                      const QDeadlineTimer& deadline, int timeoutMs) {
    HttpResult r;
    bool tooLarge = false;
    const qint64 left = deadline.remainingTime();
    if (left <= 0) {
        r.error = QStringLiteral("服务在 %1 毫秒内没有应答").arg(timeoutMs);
        return r;
    }
    request.setTransferTimeout(int(left));
    QPointer<QNetworkReply> reply = post ? nam.post(request, *post) : nam.get(request);
    reply->setReadBufferSize(TCallWebServices::MaxAnswerBytes + 1);
    QEventLoop loop;
    bool timedOut = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        if (reply)
            reply->abort();
        loop.quit();
    });
    QObject::connect(reply.data(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The answer is taken as it arrives and no further than the limit.
    QObject::connect(reply.data(), &QNetworkReply::readyRead, &loop, [&] {
        if (!reply || tooLarge)
            return;
        const qint64 room = TCallWebServices::MaxAnswerBytes - r.body.size();
        if (reply->bytesAvailable() > room) {
            tooLarge = true;
            reply->abort();
            loop.quit();
            return;
        }
        r.body += reply->readAll();
    });
    timer.start(int(left));
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    timer.stop();
    if (!reply) {
        r.error = QStringLiteral("请求被中止");
        return r;
    }
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (!tooLarge && reply->isOpen()) {
        if (reply->bytesAvailable() > TCallWebServices::MaxAnswerBytes - r.body.size())
            tooLarge = true;
        else
            r.body += reply->readAll();
    }
    if (tooLarge) {
        r.body.clear();
        r.error = QStringLiteral("应答超过 %1 MB，已放弃").arg(TCallWebServices::MaxAnswerBytes >> 20);
    } else if (timedOut || deadline.hasExpired() || reply->error() == QNetworkReply::OperationCanceledError ||
               reply->error() == QNetworkReply::TimeoutError)
        r.error = QStringLiteral("服务在 %1 毫秒内没有应答").arg(timeoutMs);
    else if (reply->error() != QNetworkReply::NoError && r.status == 0)
        r.error = QStringLiteral("无法连接服务: ") + reply->errorString();
    reply->deleteLater();
    return r;
}

} // namespace

bool TCallWebServices::call(const QList<SoapValue>& values, QString& answer, QString* error) {
    const QUrl wsdlUrl(Url.trimmed());
    if (Url.trimmed().isEmpty())
        return fail(error, QStringLiteral("没有设置体检接口地址(ServerConfig ") +
                               HealthCheckNames::AddressKey + QStringLiteral(")"));
    if (!wsdlUrl.isValid() ||
        (wsdlUrl.scheme() != QLatin1String("http") && wsdlUrl.scheme() != QLatin1String("https")))
        return fail(error, QStringLiteral("体检接口地址无效: ") + Url);

    // A fresh client per call, as each call loads the description anew.
    QNetworkAccessManager nam;
    const QDeadlineTimer deadline(TimeoutMs);
    const HttpResult described = runRequest(nam, QNetworkRequest(wsdlUrl), nullptr, deadline, TimeoutMs);
    if (!described.error.isEmpty())
        return fail(error, described.error + QStringLiteral(" (") + wsdlUrl.toString() + QStringLiteral(")"));
    if (described.status < 200 || described.status >= 300)
        return fail(
            error,
            QStringLiteral("读取服务描述失败: HTTP %1 (%2)").arg(described.status).arg(wsdlUrl.toString()));
    WsdlOperation op;
    if (!ParseWsdl(described.body, HealthCheckNames::Operation, &op, error))
        return false;
    QByteArray envelope;
    if (!BuildSoapEnvelope(op, values, &envelope, error))
        return false;

    const QUrl target = wsdlUrl.resolved(QUrl(op.location));
    QNetworkRequest request(target);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/xml; charset=utf-8"));
    request.setRawHeader("SOAPAction", '"' + op.soapAction.toUtf8() + '"');
    const HttpResult posted = runRequest(nam, request, &envelope, deadline, TimeoutMs);
    if (!posted.error.isEmpty())
        return fail(error, posted.error + QStringLiteral(" (") + target.toString() + QStringLiteral(")"));
    QString why;
    const bool read = ExtractSoapAnswer(posted.body, &answer, &why);
    if (posted.status < 200 || posted.status >= 300)
        return fail(error, QStringLiteral("HTTP %1").arg(posted.status) +
                               (why.isEmpty() || read ? QString() : QStringLiteral(": ") + why));
    if (!read)
        return fail(error, why);
    return true;
}

TCallWebServices* HealthCheckService() {
    return serviceSlot();
}

void SetHealthCheckService(std::unique_ptr<TCallWebServices> service) {
    delete serviceSlot();
    serviceSlot() = service.release();
}
