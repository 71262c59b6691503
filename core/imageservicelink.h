// The link to the image service (the companion program that uploads an examination's pictures and
// passes requisition states on to the hospital): one TCP client connection that only sends. Each
// text goes out in the GBK code page followed by "~"; no line end, no length, nothing read back.
//
// The texts: the two folder texts of an examination ("UP^<none>" local|server folder and "FU^"
// local|relative folder with "/"), and one requisition-status text ("WB^FUNTAG:1^SQDTYPE:...") per
// requisition item. Values go into fixed templates whose fields the service splits at "^", "|" and
// "~"; a value holding one of those would end the text or move its fields, so such a text is never
// built.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpSocket>
#include <QVariantList>

inline const QString kImageServiceEmptyText = QStringLiteral("发送内容为空，抛弃！");

// The text as it goes on the wire: GBK bytes and the closing "~".
QByteArray ImageServiceWireBytes(const QString& text);
// The ASCII letters a to z turned into capitals; every other character (full-width letters too)
// stays as it is.
QString UpperAscii(const QString& text);
// The requisition-type letter of a patient source: "门诊" M, "住院" and "体检" Z, anything else M.
QString SqdTypeOfSource(const QString& source);

// The characters the service splits its texts at ("~", "^", "|"); empty when value holds none.
QString ReservedImageServiceChars(const QString& value);

// The two folder texts of the examination folder (relative, "\yyyy\mm\dd\hhmmsszzz", or empty when
// no examination is open). False with the reason when a root or the folder holds a reserved
// character.
bool FolderPathTexts(const QString& localRoot, const QString& serverRoot, const QString& studyFolder,
                     QStringList* texts, QString* error);

// The values of one requisition-status text, in the order of the template.
struct RequisitionStatusValues {
    QString source;    // patientsource (mapped through SqdTypeOfSource)
    QString patientId; // Ris_PatientId
    QString sqdId;     // studyid of the requisition
    QString itemId;
    QString status;    // "1" confirmed / printed, "0" cancelled
    QString deptCode;
    QString docCode;   // DocGH, or the user's short name
    QString accnu;
    QString dbName;
};
// The text, upper-cased (ASCII only); with trim each value loses its outer blanks first. False with
// the reason when a value holds a reserved character.
bool RequisitionStatusText(const RequisitionStatusValues& v, bool trim, QString* text, QString* error);

// The query on v_patient_ItemStatus for the rows of one examination whose FeeTag is feeTag
// (0: not yet confirmed), only item itemId's when that is not null.
struct RequisitionStatusQuery {
    QString sql;
    QVariantList values;
};
RequisitionStatusQuery MakeRequisitionStatusQuery(const QString& accnu, int feeTag, const QString& itemId = QString());

class ImageServiceLink : public QObject {
    Q_OBJECT
public:
    // A send waits this long for a connection to open, and as long again for its bytes to go.
    static constexpr int kWaitMs = 1000;

    explicit ImageServiceLink(QObject* parent = nullptr);
    ~ImageServiceLink() override;

    void setPeer(const QString& host, int port);
    QString host() const { return m_host; }
    int port() const { return m_port; }
    // Starts opening without waiting (the first showing); the outcome arrives as signals.
    void open();
    bool isConnected() const;
    // Sends text and "~". While the connection is not open one bounded opening is tried first.
    // False with the reason when the bytes did not go out.
    bool send(const QString& text, QString* error = nullptr);
    QTcpSocket* socket() { return &m_socket; }

signals:
    void connecting();
    void connected();
    void disconnected();
    void failed(const QString& reason);

private:
    bool connectNow(QString* error);
    QTcpSocket m_socket;
    QString m_host;
    int m_port = 0;
};
