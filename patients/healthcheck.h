// The health-check system's web service: a small SOAP 1.1 client that reads the service description
// (WSDL) from the configured address and posts one call of ReturnExamResultToTiJian per result.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>

// What the client takes from a service description for one operation.
struct WsdlOperation {
    enum class Style { DocumentWrapped, Rpc };
    Style style = Style::DocumentWrapped;
    QString location;       // soap:address of the port
    QString soapAction;     // soap:operation/@soapAction
    QString operation;      // the operation's name
    QString wrapperElement; // document style: the input wrapper element (usually the operation's name)
    QString bodyNamespace;  // namespace of the wrapper (schema) or of the rpc call element
    bool qualifiedParameters = true; // document style: elementFormDefault="qualified"
    bool encoded = false;            // rpc/encoded: typed parameters and the encoding style
    QStringList parameters;          // input parameter names, in order
};

// Reads the operation from a WSDL 1.1 text (SOAP 1.1 binding). False with *error when the text is
// not a service description or lacks the operation, its binding or its address.
bool ParseWsdl(const QByteArray& wsdl, const QString& operation, WsdlOperation* out, QString* error);

// One value of a call: a text, or a date-time sent as xsd:dateTime.
struct SoapValue {
    QString text;
    QDateTime date;
    bool isDate = false;
    static SoapValue Text(const QString& t) { return {t, {}, false}; }
    static SoapValue Date(const QDateTime& d) { return {{}, d, true}; }
};

// The request envelope: the values mapped to the operation's parameters by position. False when the
// numbers differ.
bool BuildSoapEnvelope(const WsdlOperation& op, const QList<SoapValue>& values, QByteArray* envelope,
                       QString* error);

// The answer of a response envelope: the text of the response element's first child (or of the
// element itself). False with *error for a SOAP fault (its faultstring) or a text that is no envelope.
bool ExtractSoapAnswer(const QByteArray& response, QString* answer, QString* error);

class TCallWebServices {
public:
    static constexpr int DefaultTimeoutMs = 10000;
    // An answer (description or envelope) longer than this is refused unread.
    static constexpr qint64 MaxAnswerBytes = qint64(4) << 20;

    TCallWebServices(const QString& Url, int Flag);

    QString Url;
    int Flag;
    // Whole call (description and post) ends after this, delivered or not.
    int TimeoutMs = DefaultTimeoutMs;

    // Loads the description and calls ReturnExamResultToTiJian with the thirteen values (the fixed
    // "US" after PictureList). The window keeps painting meanwhile, but takes no input, and a second
    // call while one runs is refused. A failure (no address, no answer in time, an HTTP error, a
    // fault, an answer too large or too deeply nested) writes one day-log line and returns false
    // with the reason in *error; Answer is then empty. No text names the user or password of the
    // address.
    bool CallReturnExamResult(const QString& Ris_PatientId, const QString& His_pid, const QString& HisItemId,
                              const QString& ArchiveNo, const QString& ReportDoctor,
                              const QString& ExamDoctor, const QString& Findings, const QString& Diagnosis,
                              const QString& ServerFolder, const QString& PictureList, const QDateTime& Date1,
                              const QDateTime& Date2, QString& Answer, QString* error = nullptr);

private:
    bool call(const QList<SoapValue>& values, QString& answer, QString* error);
    bool m_busy = false;
};

struct HealthCheckNames {
    static inline const QString Operation = QStringLiteral("ReturnExamResultToTiJian");
    static inline const QString AddressKey = QStringLiteral("exPort接口地址"); // ServerConfig
    static inline const QString FixedModality = QStringLiteral("US");
    // Prefix of the day-log line of a failed return.
    static inline const QString ReturnFailedPrefix = QStringLiteral("回传数据出错-体检:");
};

// The program's one client while the main window lives; nullptr when it was not created.
TCallWebServices* HealthCheckService();
void SetHealthCheckService(std::unique_ptr<TCallWebServices> service);
