/*
 * Works on an ini-style store as plain text lines and sends one framed message over a local
 * socket. Nothing is cached: each lookup reads the file again, so an edit made between two calls
 * is seen. Call() writes the id before it sends, so the store already holds it when the message
 * arrives.
 */
#include "fakes/registrationsystem.h"

#include <QFile>
#include <QLocalSocket>
#include <QSaveFile>
#include <QStringList>
#include <QtEndian>

namespace sdtest {

namespace {

const QString kSection = QStringLiteral("[ZodidAzuvEze]");

QStringList readLines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
}

// A header line switches the state; any other line keeps it, so the caller passes the last result
// back in.
bool inSection(const QString& line, bool current) {
    const QString t = line.trimmed();
    if (t.startsWith(QLatin1Char('[')))
        return t.compare(kSection, Qt::CaseInsensitive) == 0;
    return current;
}

// section() returns the whole line when there is no '=', so a bare "jhid" would match without the
// second test.
bool isKey(const QString& line, const QString& key) {
    return line.section(QLatin1Char('='), 0, 0).trimmed().compare(key, Qt::CaseInsensitive) == 0 &&
           line.contains(QLatin1Char('='));
}

} // namespace

QString FakeRegistrationSystem::value(const QString& key) const {
    bool in = false;
    for (const QString& line : readLines(m_store)) {
        in = inSection(line, in);
        if (in && isKey(line, key))
            return line.section(QLatin1Char('='), 1).trimmed();
    }
    return QString();
}

QString FakeRegistrationSystem::ServerName() const {
    return value(QStringLiteral("RevFromHandle"));
}

int FakeRegistrationSystem::CallMessage() const {
    return value(QStringLiteral("RevJiaoHaoMsg")).toInt();
}

bool FakeRegistrationSystem::WriteRegistrationId(const QString& id, QString* error) const {
    QStringList lines = readLines(m_store);
    // Splitting after the final newline leaves an empty last element; one newline is put back on
    // writing.
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    bool in = false, placed = false;
    int sectionEnd = -1;
    for (int i = 0; i < lines.size(); ++i) {
        in = inSection(lines[i], in);
        if (!in)
            continue;
        // One past the section's last line so far: a header at index 0 with two keys gives 3,
        // where a new key goes in.
        sectionEnd = i + 1;
        if (isKey(lines[i], QStringLiteral("jhid"))) {
            // Stepping i back makes the loop look at the line that moved up, so duplicates go too.
            if (id.isNull())
                lines.removeAt(i--);
            else
                lines[i] = QStringLiteral("jhid=") + id;
            placed = true;
        }
    }
    // A null id adds nothing, while an empty one that is not null writes "jhid=".
    if (!placed && !id.isNull()) {
        if (sectionEnd < 0) {
            lines << kSection;
            sectionEnd = int(lines.size());
        }
        lines.insert(sectionEnd, QStringLiteral("jhid=") + id);
    }
    // The old store stays in place unless commit() succeeds.
    QSaveFile out(m_store);
    const QByteArray bytes = lines.join(QLatin1Char('\n')).toUtf8() + '\n';
    if (out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit())
        return true;
    if (error)
        *error = QStringLiteral("cannot write %1: %2").arg(m_store, out.errorString());
    return false;
}

bool FakeRegistrationSystem::SendCall(QString* error) const {
    const QString server = ServerName();
    if (server.isEmpty()) {
        if (error)
            *error = QStringLiteral("the store names no window");
        return false;
    }
    QLocalSocket socket;
    socket.connectToServer(server, QIODevice::WriteOnly);
    if (!socket.waitForConnected(2000)) {
        if (error)
            *error = socket.errorString();
        return false;
    }
    // The explicit size keeps the closing NUL in the text.
    const QByteArray text("1126\0", 5);
    QByteArray frame(8, '\0');
    // The length leaves out its own four bytes: 4 for the number plus 5 of text gives 9, in a
    // frame of 13 bytes.
    qToBigEndian<quint32>(quint32(4 + text.size()), frame.data());
    qToBigEndian<quint32>(quint32(CallMessage()), frame.data() + 4);
    socket.write(frame + text);
    // waitForBytesWritten() also returns false when nothing is left to send, hence the second
    // test.
    const bool written = socket.waitForBytesWritten(2000) || socket.bytesToWrite() == 0;
    socket.disconnectFromServer();
    if (!written && error)
        *error = socket.errorString();
    return written;
}

} // namespace sdtest
