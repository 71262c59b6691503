/*
 * Builds the texts for the image service and sends them over one TCP socket. The builders refuse a
 * value that holds a separator before it goes into a template, and return false with the reason.
 * send() blocks: it opens the connection itself when that is not open, then waits until the
 * socket's buffer is empty. open() starts a connection without waiting and its outcome arrives as
 * signals. Both need a peer from setPeer() first.
 */
#include "core/imageservicelink.h"

#include "core/callinglinks.h"
#include "core/paths.h"

namespace {

bool failWith(QString* error, const QString& text) {
    if (error)
        *error = text;
    return false;
}

// Walks chars, not value, so a separator is reported once however often it occurs, in the order of
// chars: "a|b~c|" against "~^|" gives "~|".
QString reservedIn(const QString& value, const QString& chars) {
    QString found;
    for (const QChar c : chars)
        if (value.contains(c))
            found += c;
    return found;
}

const QString kFolderSeparators = QStringLiteral("~^|");
// The status text has no "|" between its fields, so a value may hold one there.
const QString kStatusSeparators = QStringLiteral("~^");

} // namespace

QByteArray ImageServiceWireBytes(const QString& text) {
    return WireBytes(text) + '~';
}

// Goes by character code because QString::toUpper() would also change letters outside ASCII.
QString UpperAscii(const QString& text) {
    QString out = text;
    for (QChar& c : out)
        if (c.unicode() >= 'a' && c.unicode() <= 'z')
            c = QChar(c.unicode() - 'a' + 'A');
    return out;
}

QString SqdTypeOfSource(const QString& source) {
    if (source == QStringLiteral("住院") || source == QStringLiteral("体检"))
        return QStringLiteral("Z");
    return QStringLiteral("M");
}

QString ReservedImageServiceChars(const QString& value) {
    return reservedIn(value, kFolderSeparators);
}

bool FolderPathTexts(const QString& localRoot, const QString& serverRoot, const QString& studyFolder,
                     QStringList* texts, QString* error) {
    for (const QString& v : {localRoot, serverRoot, studyFolder})
        if (const QString r = reservedIn(v, kFolderSeparators); !r.isEmpty())
            return failWith(error, QStringLiteral("路径中含有分隔符 %1: %2").arg(r, v));
    // Each root with the folder in the root's own form: the image service opens the local one on
    // this machine. The relative folder keeps its leading separator, turned to "/".
    const QString local = PeerFolderPath(localRoot, studyFolder);
    // Only this copy is changed, "\a\b" to "/a/b"; PeerFolderPath gets studyFolder as it came.
    QString relative = studyFolder;
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    *texts = {QStringLiteral("UP^<none>") + local + QLatin1Char('|') +
                  PeerFolderPath(serverRoot, studyFolder),
              QStringLiteral("FU^") + local + QLatin1Char('|') + relative};
    return true;
}

bool RequisitionStatusText(const RequisitionStatusValues& v, bool trim, QString* text, QString* error) {
    // A value's place here is its placeholder's number less one: %1 takes index 0, %9 index 8. The
    // source is trimmed before it is mapped, since "住院" with a blank around it would match nothing
    // and give M.
    QStringList values = {SqdTypeOfSource(trim ? v.source.trimmed() : v.source),
                          v.patientId,
                          v.sqdId,
                          v.itemId,
                          v.status,
                          v.deptCode,
                          v.docCode,
                          v.accnu,
                          v.dbName};
    for (QString& s : values) {
        if (trim)
            s = s.trimmed();
        if (const QString r = reservedIn(s, kStatusSeparators); !r.isEmpty())
            return failWith(error, QStringLiteral("字段值中含有分隔符 %1: %2").arg(r, s));
    }
    QString t = QStringLiteral("WB^FUNTAG:1^sqdtype:%1^PATIENTID:%2^SQDID:%3^ITEMID:%4^SQDSTATUS:%5^"
                               "DEPTCODE:%6^DOCCODE:%7^UACCNU:%8^IDBNAME:%9");
    // One pass over the template, so a value that itself reads "%2" is never substituted again.
    QString out;
    for (int i = 0; i < t.size(); ++i) {
        if (t.at(i) == QLatin1Char('%') && i + 1 < t.size() && t.at(i + 1).isDigit()) {
            // "%3" appends values.at(2). The template uses only 1 to 9, so the index stays within
            // the nine values.
            out += values.at(t.at(i + 1).digitValue() - 1);
            ++i;
        } else {
            out += t.at(i);
        }
    }
    *text = UpperAscii(out);
    return true;
}

RequisitionStatusQuery MakeRequisitionStatusQuery(const QString& accnu, int feeTag, const QString& itemId) {
    RequisitionStatusQuery q;
    q.sql = QStringLiteral("SELECT Ris_PatientId, patientsource, deptcode, DocGH, iDBName, itemid, studyid "
                           "FROM v_patient_ItemStatus WHERE accnu = ? AND FeeTag = ?");
    q.values = {accnu, feeTag};
    // Tests for null, not empty: an empty itemId that is not null still adds the condition. Its
    // value goes last because the placeholders are filled by position.
    if (!itemId.isNull()) {
        q.sql += QStringLiteral(" AND itemid = ?");
        q.values << itemId;
    }
    return q;
}

ImageServiceLink::ImageServiceLink(QObject* parent) : QObject(parent) {
    // The service says nothing; whatever arrives is dropped.
    connect(&m_socket, &QTcpSocket::readyRead, this, [this] { m_socket.readAll(); });
    // connectToHost() enters HostLookupState first, so connecting() comes before connected() or
    // failed().
    connect(&m_socket, &QTcpSocket::stateChanged, this, [this](QAbstractSocket::SocketState st) {
        if (st == QAbstractSocket::HostLookupState)
            emit connecting();
    });
    connect(&m_socket, &QTcpSocket::connected, this, &ImageServiceLink::connected);
    connect(&m_socket, &QTcpSocket::disconnected, this, &ImageServiceLink::disconnected);
    connect(&m_socket, &QTcpSocket::errorOccurred, this,
            [this](QAbstractSocket::SocketError) { emit failed(m_socket.errorString()); });
}

ImageServiceLink::~ImageServiceLink() {
    // Without this, abort() on an open socket would emit disconnected() to slots while the link is
    // being destroyed.
    m_socket.blockSignals(true);
    m_socket.abort();
}

// Takes effect at the next opening; a connection already open stays with the earlier peer.
void ImageServiceLink::setPeer(const QString& host, int port) {
    m_host = host.trimmed();
    m_port = port;
}

void ImageServiceLink::open() {
    if (m_socket.state() != QAbstractSocket::UnconnectedState || m_host.isEmpty() || m_port <= 0 ||
        m_port > 65535)
        return;
    m_socket.connectToHost(m_host, quint16(m_port));
}

bool ImageServiceLink::isConnected() const {
    return m_socket.state() == QAbstractSocket::ConnectedState;
}

bool ImageServiceLink::connectNow(QString* error) {
    if (m_host.isEmpty())
        return failWith(error, QStringLiteral("没有设置影像服务地址"));
    if (m_port <= 0 || m_port > 65535)
        return failWith(error, QStringLiteral("影像服务端口号无效: %1").arg(m_port));
    // An attempt already started by open() is kept and waited for, not begun again. In any other
    // state abort() clears the socket first.
    if (m_socket.state() != QAbstractSocket::ConnectingState &&
        m_socket.state() != QAbstractSocket::HostLookupState) {
        m_socket.abort();
        m_socket.connectToHost(m_host, quint16(m_port));
    }
    if (m_socket.waitForConnected(kWaitMs))
        return true;
    // Read before abort(), because closing the device resets its error string. The abort ends the
    // attempt, so no connection opens after the caller was told of the failure.
    const QString reason = m_socket.errorString();
    m_socket.abort();
    return failWith(error, reason);
}

bool ImageServiceLink::send(const QString& text, QString* error) {
    if (!isConnected() && !connectNow(error))
        return false;
    const QByteArray bytes = ImageServiceWireBytes(text);
    if (m_socket.write(bytes) != bytes.size())
        return failWith(error, m_socket.errorString());
    // write() only fills the socket's buffer; this loop passes it to the system. kWaitMs bounds
    // each round, not the whole, so a peer that takes a little at a time can hold the caller
    // longer.
    while (m_socket.bytesToWrite() > 0)
        if (!m_socket.waitForBytesWritten(kWaitMs))
            return failWith(error, m_socket.errorString());
    return true;
}
