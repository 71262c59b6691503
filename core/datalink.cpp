/*
 * Turns data-link text into a DataLink and a DataLink into an open Qt database connection.
 * ReadDataLinkFile() decodes the file and passes its first usable line to ParseInitString(), which
 * splits it into pairs and checks that the required ones are there. Problems travel in
 * DataLink::error rather than as a failed call, and OpenDataLink() refuses a link that carries
 * one. InitString() and WriteDataLinkFile() go the other way, from the struct to the file. The
 * wait limits shared by new connections live in dbWaitBounds() and are read at the moment of
 * opening.
 */
#include "core/datalink.h"

#include "core/paths.h"
#include "core/pubconfig.h"
#include "core/wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include "core/db/query.h"
#include <QStringDecoder>
#include <QUuid>

namespace {

// Splits "a=1;b='x;y'" into key/value pairs; keys compared without regard to case.
QList<QPair<QString, QString>> splitInit(const QString& s) {
    // A list rather than a map keeps the pairs in file order, repeated keys included, so the
    // caller decides which one counts.
    QList<QPair<QString, QString>> out;
    int i = 0;
    const int n = s.size();
    while (i < n) {
        int eq = s.indexOf(QLatin1Char('='), i);
        if (eq < 0)
            break;
        QString key = s.mid(i, eq - i).trimmed();
        i = eq + 1;
        while (i < n && s[i] == QLatin1Char(' '))
            ++i;
        QString value;
        if (i < n && (s[i] == QLatin1Char('"') || s[i] == QLatin1Char('\''))) {
            QChar q = s[i++];
            while (i < n) {
                if (s[i] == q) {
                    // A doubled quote inside a quoted value stands for one quote character; a
                    // single one ends the value. So "a""b;c" yields a"b;c, and the semicolon does
                    // not split it.
                    if (i + 1 < n && s[i + 1] == q) {
                        value += q;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += s[i++];
            }
            // Text between the closing quote and the next semicolon is ignored.
            int semi = s.indexOf(QLatin1Char(';'), i);
            i = semi < 0 ? n : semi + 1;
        } else {
            int semi = s.indexOf(QLatin1Char(';'), i);
            value = s.mid(i, (semi < 0 ? n : semi) - i).trimmed();
            i = semi < 0 ? n : semi + 1;
        }
        if (!key.isEmpty())
            out.append({key, value});
    }
    return out;
}

QString quoteValue(const QString& v) {
    // Quotes are added only where the plain form would be misread: a semicolon would end the
    // value, and outer blanks would be trimmed away. For example, x;1 becomes "x;1".
    if (!v.contains(QLatin1Char(';')) && !v.contains(QLatin1Char('"')) && v.trimmed() == v)
        return v;
    QString q = v;
    // Doubling the inner quotes matches how splitInit() reads them back.
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

} // namespace

QString DataLink::sqliteFile() const {
    QString p = dataSource;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // A relative path is resolved against the program folder, not the current directory, so it
    // does not depend on where the program was started.
    return QDir::isAbsolutePath(p) ? QDir::cleanPath(p) : QDir::cleanPath(AppDir() + QLatin1Char('/') + p);
}

QString DataLink::host() const {
    // host() and port() split at the same last colon: "db1:5433" gives db1 and 5433, plain "db1"
    // gives db1 and the default 5432.
    int c = dataSource.lastIndexOf(QLatin1Char(':'));
    return c < 0 ? dataSource.trimmed() : dataSource.left(c).trimmed();
}

int DataLink::port() const {
    int c = dataSource.lastIndexOf(QLatin1Char(':'));
    bool ok = false;
    int p = c < 0 ? 5432 : dataSource.mid(c + 1).trimmed().toInt(&ok);
    // A port text that is not a number, as in "db1:abc", also falls back to 5432.
    return (c < 0 || ok) ? p : 5432;
}

DataLink ParseInitString(const QString& initString) {
    DataLink l;
    // Keys match without regard to case and unknown ones are skipped. When a key is repeated the
    // last value wins, but an error from an unknown provider stays even if a valid provider
    // follows.
    for (const auto& kv : splitInit(initString)) {
        const QString k = kv.first.toLower();
        if (k == QLatin1String("provider")) {
            const QString p = kv.second.trimmed().toLower();
            if (p == QLatin1String("sqlite"))
                l.provider = DataLink::Provider::SQLite;
            else if (p == QLatin1String("postgresql") || p == QLatin1String("postgres"))
                l.provider = DataLink::Provider::PostgreSQL;
            else
                l.error = QStringLiteral("未知的数据提供者");
        } else if (k == QLatin1String("data source")) {
            l.dataSource = kv.second;
        } else if (k == QLatin1String("initial catalog")) {
            l.catalog = kv.second;
        } else if (k == QLatin1String("user id")) {
            l.user = kv.second;
        } else if (k == QLatin1String("password")) {
            l.password = kv.second;
        } else if (k == QLatin1String("connect timeout")) {
            bool ok = false;
            int t = kv.second.toInt(&ok);
            // Zero, negative or non-numeric timeouts leave the default of the struct in place.
            if (ok && t > 0)
                l.timeoutSec = t;
        }
    }
    // The first problem found is the one reported, so an unknown provider is not overwritten by a
    // complaint about a missing data source.
    if (l.error.isEmpty()) {
        if (l.provider == DataLink::Provider::None)
            l.error = QStringLiteral("数据连接文件没有指明数据提供者");
        else if (l.dataSource.trimmed().isEmpty())
            l.error = QStringLiteral("数据连接文件没有指明数据源");
        else if (l.provider == DataLink::Provider::PostgreSQL && l.catalog.trimmed().isEmpty())
            l.error = QStringLiteral("数据连接文件没有指明数据库");
    }
    return l;
}

DataLink ReadDataLinkFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        DataLink l;
        l.error = QStringLiteral("找不到数据连接文件");
        return l;
    }
    // At most 64 KB is read, so a wrong file picked by mistake cannot fill memory.
    const QByteArray raw = f.read(64 * 1024);
    QString text;
    // The byte order mark decides the encoding and is cut off before decoding; without one the
    // text is taken as UTF-8.
    if (raw.startsWith("\xFF\xFE")) {
        QStringDecoder d(QStringConverter::Utf16LE);
        text = d(raw.mid(2));
    } else if (raw.startsWith("\xFE\xFF")) {
        QStringDecoder d(QStringConverter::Utf16BE);
        text = d(raw.mid(2));
    } else if (raw.startsWith("\xEF\xBB\xBF")) {
        text = QString::fromUtf8(raw.mid(3));
    } else {
        text = QString::fromUtf8(raw);
    }
    for (QString line : text.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        // Comment and section lines are skipped before the search for "=", so a commented-out init
        // string is not used. The first remaining line with "=" is the only one parsed.
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('[')))
            continue;
        if (line.contains(QLatin1Char('=')))
            return ParseInitString(line);
    }
    DataLink l;
    l.error = QStringLiteral("数据连接文件是空的");
    return l;
}

QString InitString(const DataLink& link) {
    QStringList parts;
    if (link.provider == DataLink::Provider::SQLite) {
        parts << QStringLiteral("Provider=SQLite") << QStringLiteral("Data Source=") + quoteValue(link.dataSource);
    } else {
        parts << QStringLiteral("Provider=PostgreSQL") << QStringLiteral("Data Source=") + quoteValue(link.dataSource)
              << QStringLiteral("Initial Catalog=") + quoteValue(link.catalog);
        // An empty user or password is left out altogether, and reading the text back gives the
        // same empty field.
        if (!link.user.isEmpty())
            parts << QStringLiteral("User ID=") + quoteValue(link.user);
        if (!link.password.isEmpty())
            parts << QStringLiteral("Password=") + quoteValue(link.password);
        parts << QStringLiteral("Connect Timeout=%1").arg(link.timeoutSec);
    }
    return parts.join(QLatin1Char(';'));
}

bool WriteDataLinkFile(const QString& path, const DataLink& link, QString* error) {
    // The file may hold a password: owner-only before a byte of it is written.
    const QByteArray text = "[oledb]\n; Everything after this line is an OLE DB initstring\n" +
                            InitString(link).toUtf8() + "\n";
    return SaveWholePrivateFile(path, text, error);
}

QString ProgramDataLinkFile(bool runLocal) {
    return AppPath(runLocal ? QStringLiteral("Connect_Local.udl") : QStringLiteral("Connect_Remote.udl"));
}

DbWaitBounds& dbWaitBounds() {
    // The caller gets a reference to the one shared record; changing it affects later openings,
    // not connections already open.
    static DbWaitBounds b;
    return b;
}

QString PgBoundOptions(const DbWaitBounds& b) {
    // The session settings travel in the start-up packet, so a connection opened again after the
    // server dropped it has them too.
    return QStringLiteral("keepalives=1;keepalives_idle=%1;keepalives_interval=%2;keepalives_count=%3;"
                          "tcp_user_timeout=%4;options='-c lock_timeout=%5 -c statement_timeout=%6 "
                          "-c idle_in_transaction_session_timeout=%7'")
        .arg(b.keepaliveIdleSec)
        .arg(b.keepaliveIntervalSec)
        .arg(b.keepaliveCount)
        .arg(b.tcpUserTimeoutMs)
        .arg(b.lockMs)
        .arg(b.statementMs)
        .arg(b.idleInTransactionMs);
}

bool OpenDataLink(const DataLink& link, const QString& connectionName, QString* error) {
    auto fail = [&](const QString& e) {
        if (error)
            *error = e;
        return false;
    };
    // Checked before anything is replaced, so an unusable link leaves an existing connection of
    // this name alone.
    if (!link.usable())
        return fail(link.error.isEmpty() ? QStringLiteral("数据连接文件无效") : link.error);
    if (QSqlDatabase::contains(connectionName)) {
        // The temporary handle is gone by the end of this statement; removeDatabase() needs that,
        // since no handle may still refer to the connection. From here on the old connection is
        // lost even if the new one fails to open.
        QSqlDatabase::database(connectionName, false).close();
        QSqlDatabase::removeDatabase(connectionName);
    }
    QSqlDatabase db;
    if (link.provider == DataLink::Provider::SQLite) {
        const QString file = link.sqliteFile();
        // SQLite would create a missing file and open an empty database, so the file must exist
        // beforehand.
        if (!QFileInfo(file).isFile())
            return fail(QStringLiteral("找不到数据库文件"));
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
        db.setDatabaseName(file);
        // A write lock another program holds is waited for as long as a PostgreSQL row lock.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(dbWaitBounds().lockMs));
    } else {
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
        db.setHostName(link.host());
        db.setPort(link.port());
        db.setDatabaseName(link.catalog);
        if (!link.user.isEmpty())
            db.setUserName(link.user);
        if (!link.password.isEmpty())
            db.setPassword(link.password);
        db.setConnectOptions(
            QStringLiteral("connect_timeout=%1;application_name=scopedesk;").arg(link.timeoutSec) +
            PgBoundOptions(dbWaitBounds()));
    }
    if (!db.open()) {
        // The error text is read while the handle still refers to the connection. The handle is
        // then reset, because removeDatabase() must not run while it is in use.
        const QString e = db.lastError().text();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        return fail(e.isEmpty() ? QStringLiteral("无法打开数据库") : e);
    }
    if (link.provider == DataLink::Provider::SQLite) {
        // Several programs of one room share the file: write-ahead log and enforced keys.
        DbQuery q(db);
        q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        // SQLite keeps the journal mode in the file, but key enforcement belongs to the connection
        // and has to be switched on at each opening.
        q.exec(QStringLiteral("PRAGMA foreign_keys=ON"));
    }
    return true;
}

bool TestDataLinkFile(const QString& path, int timeoutSec, QString* error) {
    DataLink link = ReadDataLinkFile(path);
    // The caller's limit can only shorten the file's own: 15 in the file and 5 here gives 5, while
    // 3 in the file stays 3.
    link.timeoutSec = qMin(link.timeoutSec, timeoutSec);
    // A unique name keeps the test from replacing a connection the program is using.
    const QString name = QStringLiteral("TestConnect-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool ok = OpenDataLink(link, name, error);
    // A failed opening leaves no connection behind, so only a successful one is removed here.
    if (ok) {
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
    return ok;
}
