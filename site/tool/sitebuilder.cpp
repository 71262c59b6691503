#include "sitebuilder.h"

#include "core/accountsetup.h"
#include "core/datalink.h"
#include "core/db/password.h"
#include "core/db/seed.h"
#include "core/examtypesetup.h"
#include "core/feecontrolpassword.h"
#include "core/pubconfig.h"
#include "core/wholefile.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include "core/db/query.h"
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QUuid>

namespace {

// The settings dialog's unlock password of a new site; an operator with the right 设置 changes it
// on the dialog. Only its hash is written.
const char* const kNewSiteUnlockPassword = "quelp407";
// The fee-control password of a new site (the page "其它设置" changes it); only its hash is written.
const char* const kNewSiteFeeControlPassword = "739";

// Copies every file below from into to, keeping the tree; existing files are replaced.
bool copyTree(const QString& from, const QString& to, QString* error) {
    if (!QFileInfo(from).isDir())
        return true;
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString src = it.next();
        if (it.fileName() == QLatin1String(".gitkeep"))
            continue;
        const QString rel = QDir(from).relativeFilePath(src);
        const QString dst = to + QLatin1Char('/') + rel;
        QDir().mkpath(QFileInfo(dst).absolutePath());
        if (!CopyWholeFile(src, dst, error))
            return false;
        if (QFileInfo(src).isExecutable())
            QFile::setPermissions(dst, QFileInfo(src).permissions());
    }
    return true;
}

// Sets the value of every "localRootDir=" line; the rest of the file stays as it is.
// Sets key of Ferrylink's app.ini (its own "key = value" lines) to value, where the file has it.
bool setFerrylinkKey(const QString& appIni, const QByteArray& key, const QString& value, QString* error) {
    QFile f(appIni);
    if (!f.exists())
        return true;
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QList<QByteArray> lines = f.readAll().split('\n');
    f.close();
    bool changed = false;
    for (QByteArray& line : lines) {
        const QByteArray t = line.trimmed();
        if (t.startsWith(key) && t.mid(key.size()).trimmed().startsWith('=')) {
            line = key + "=" + value.toUtf8() + (line.endsWith('\r') ? "\r" : "");
            changed = true;
        }
    }
    if (!changed)
        return true;
    return SaveWholeFile(appIni, lines.join('\n'), error);
}

// The demo's examination type with grid forms: its tables are grid/<type>_Info.tab and _Print.tab
// from site/demo, drawn as a department's basic-information table and a measurement table to print.
const QString kDemoGridType = QStringLiteral("超声内镜");

bool addDemoGridType(const DataLink& link, const QString& root, QString* error) {
    const QString name = QStringLiteral("site-demo-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool ok = false;
    {
        if (!OpenDataLink(link, name, error))
            return false;
        QSqlDatabase db = QSqlDatabase::database(name, false);
        try {
            ExamTypeFields t;
            t.name = kDemoGridType;
            t.reportTitle = QStringLiteral("超声内镜检查报告");
            t.archivePrefix = QStringLiteral("U");
            t.diagramPicture = root + QStringLiteral("/resource/胃镜标注.jpg");
            t.defaultModel = QStringLiteral("超声内镜一号");
            t.modality = QStringLiteral("ES");
            t.useGrid = true;
            t.useDiagram = true;
            const int jid = AddExamType(db, t);
            AddScopeModel(db, jid, t.defaultModel);
            DbQuery q(db);
            q.prepare(QStringLiteral("INSERT INTO 模板 (fid, 名称, 检查类型) VALUES (0, ?, 1)"));
            q.addBindValue(kDemoGridType);
            ok = q.exec();
            if (!ok)
                *error = QStringLiteral("模板: ") + q.lastError().text();
            // The demo room offers the type beside the seeded ones.
            DbQuery rooms(db);
            ok = ok && rooms.exec(QStringLiteral("SELECT 机器名称, enableJianChaItem FROM 系统设置"));
            QList<QPair<QString, QString>> enabled;
            while (ok && rooms.next())
                enabled.append({rooms.value(0).toString(), rooms.value(1).toString()});
            for (const auto& [room, types] : enabled) {
                DbQuery u(db);
                u.prepare(QStringLiteral("UPDATE 系统设置 SET enableJianChaItem = ? WHERE 机器名称 = ?"));
                u.addBindValue(types.isEmpty() ? kDemoGridType : types + QLatin1Char(',') + kDemoGridType);
                u.addBindValue(room);
                if (ok && !u.exec()) {
                    ok = false;
                    *error = QStringLiteral("系统设置: ") + u.lastError().text();
                }
            }
        } catch (const std::exception& e) {
            *error = QString::fromUtf8(e.what());
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

} // namespace

QByteArray DrawAboutPicture(const QString& version) {
    QImage picture(580, 450, QImage::Format_RGB32);
    QPainter p(&picture);
    QLinearGradient sky(0, 0, 0, picture.height());
    sky.setColorAt(0, QColor(0x1d, 0x3a, 0x5f));
    sky.setColorAt(1, QColor(0x0b, 0x17, 0x2a));
    p.fillRect(picture.rect(), sky);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(Qt::white);
    QFont title(QStringLiteral("WenQuanYi Micro Hei"));
    title.setPixelSize(56);
    title.setBold(true);
    p.setFont(title);
    p.drawText(QRect(0, 120, picture.width(), 80), Qt::AlignCenter, QStringLiteral("Scopedesk"));
    QFont line = title;
    line.setBold(false);
    line.setPixelSize(24);
    p.setFont(line);
    p.drawText(QRect(0, 205, picture.width(), 40), Qt::AlignCenter, QStringLiteral("内镜工作站"));
    line.setPixelSize(18);
    p.setFont(line);
    p.setPen(QColor(0xc8, 0xd4, 0xe4));
    p.drawText(QRect(0, 260, picture.width(), 30), Qt::AlignCenter, QStringLiteral("版本 ") + version);
    p.drawText(QRect(0, 400, picture.width(), 30), Qt::AlignCenter, QStringLiteral("点击关闭"));
    p.end();
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    picture.save(&out, "JPEG", 90);
    return bytes;
}

bool BuildSite(const SiteOptions& o, QStringList* log, QString* error) {
    QString e;
    auto fail = [&](const QString& msg) {
        *error = msg;
        return false;
    };
    const QString root = QDir(o.folder).absolutePath();
    if (QFileInfo::exists(root + QStringLiteral("/VQset.ini")))
        return fail(QStringLiteral("文件夹中已有站点: ") + root);
    if (!QDir().mkpath(root))
        return fail(QStringLiteral("无法创建文件夹: ") + root);
    SetAppDir(root);

    for (const char* d :
         {"ReportFormat", "mod", "grid", "resource", "printTemp", "images", "log", "sql", "data"})
        QDir().mkpath(root + QLatin1Char('/') + QLatin1String(d));

    if (!copyTree(o.siteSource + QStringLiteral("/data"), root, &e))
        return fail(e);
    if (o.demo && !copyTree(o.siteSource + QStringLiteral("/demo"), root, &e))
        return fail(e);
    // The about box shows this picture; a site that brings its own keeps it.
    const QString about = root + QStringLiteral("/resource/about.jpg");
    if (!QFileInfo::exists(about) && !SaveWholeFile(about, DrawAboutPicture(QStringLiteral(SD_VERSION)), &e))
        return fail(e);
    // Every seeded examination type gets the report of each paper, made from its pattern.
    for (const QString& type :
         SeededExamTypes(o.demo) + (o.demo ? QStringList{kDemoGridType} : QStringList()))
        for (const char* paper : {"A4", "B5", "16K"}) {
            const QString from = root + QStringLiteral("/ReportFormat/%1.fr3").arg(QLatin1String(paper));
            const QString to =
                root + QStringLiteral("/ReportFormat/%1%2.fr3").arg(type, QLatin1String(paper));
            if (QFileInfo::exists(from) && !QFileInfo::exists(to) && !CopyWholeFile(from, to, &e))
                return fail(e);
        }
    if (!o.ferrylinkDir.isEmpty() && QFileInfo(o.ferrylinkDir).isDir()) {
        if (!copyTree(o.ferrylinkDir, root + QStringLiteral("/Ferrylink"), &e))
            return fail(e);
        log->append(QStringLiteral("Ferrylink 已复制"));
        // Ferrylink's local root is the same folder as ServerConfig 本地路径.
        const QString appIni = root + QStringLiteral("/Ferrylink/conf/app.ini");
        if (!setFerrylinkKey(appIni, "localRootDir", root + QStringLiteral("/images"), &e))
            return fail(e);
        if (o.servicePort > 0 &&
            !setFerrylinkKey(appIni, "apiAddress", QStringLiteral("http://127.0.0.1:%1/").arg(o.servicePort),
                             &e))
            return fail(e);
    }

    if (!o.serviceRoot.isEmpty()) {
        const QString serviceRoot = QDir(o.serviceRoot).absolutePath();
        if (!QDir().mkpath(serviceRoot))
            return fail(QStringLiteral("无法创建文件服务根目录: ") + serviceRoot);
        log->append(QStringLiteral("文件服务根目录: ") + serviceRoot);
    }

    DataLink link;
    if (o.pg.isEmpty()) {
        link.provider = DataLink::Provider::SQLite;
        link.dataSource = QStringLiteral("data/scopedesk.db");
    } else {
        const PgServer s = PgServer::parse(o.pg);
        if (!s.valid)
            return fail(QStringLiteral("PostgreSQL 服务器写法应为 host:port:user[:dbname]"));
        link.provider = DataLink::Provider::PostgreSQL;
        link.dataSource = QStringLiteral("%1:%2").arg(s.host).arg(s.port);
        link.catalog = s.dbname.isEmpty() ? QStringLiteral("scopedesk") : s.dbname;
        link.user = s.user;
    }

    SiteSeed seed = o.seed;
    if (seed.localImageRoot.isEmpty())
        seed.localImageRoot = root + QStringLiteral("/images");
    if (seed.serverImageRoot.isEmpty())
        seed.serverImageRoot = root + QStringLiteral("/images");
    seed.resourceDir = root + QStringLiteral("/resource");
    seed.demoQueue = o.demo;
    // The demo's health-check service is the fake one on this machine (tools/demo starts it).
    if (o.demo && seed.healthCheckAddress.isEmpty())
        seed.healthCheckAddress = QStringLiteral("http://127.0.0.1:%1/TiJianService.asmx?WSDL")
                                      .arg(o.healthCheckPort > 0 ? o.healthCheckPort : kDemoHealthCheckPort);
    if (!CreateSiteDatabase(link, &seed, &e))
        return fail(QStringLiteral("创建数据库失败: ") + e);
    log->append(o.pg.isEmpty() ? QStringLiteral("数据库: ") + link.sqliteFile()
                               : QStringLiteral("数据库: %1 %2").arg(link.dataSource, link.catalog));

    if (o.demo && !addDemoGridType(link, root, &e))
        return fail(QStringLiteral("创建数据库失败: ") + e);

    for (const char* f : {"Connect_Local.udl", "Connect_Remote.udl"})
        if (!WriteDataLinkFile(root + QLatin1Char('/') + QLatin1String(f), link, &e))
            return fail(e);

    try {
        const TpubConfig ini(root + QStringLiteral("/VQset.ini"));
        ini.WriteString(QStringLiteral("host"), QStringLiteral("机器名称"), seed.roomName);
        ini.WriteBool(QStringLiteral("host"), QStringLiteral("本地运行"), false);
        // Every site runs the live card (the demo site feeds it a test source through its
        // WdmConfig.ini); left to the catalogue's default a real room would show the demo picture.
        ini.WriteInteger(QStringLiteral("VideoType"), QStringLiteral("VideoType"), 2);
        ini.WriteInteger(QStringLiteral("默认"), QStringLiteral("demo"), 0);
        ini.WriteString(SetupPasswordKeys::section(), SetupPasswordKeys::unlock(),
                        HashPassword(QString::fromLatin1(kNewSiteUnlockPassword)));
        ini.WriteString(SetupPasswordKeys::section(), SetupPasswordKeys::initial(), NewInitialUserPassword());
        ini.WriteString(FeeControlPasswordKeys::section(), FeeControlPasswordKeys::key(),
                        HashPassword(QString::fromLatin1(kNewSiteFeeControlPassword)));
        if (o.demo) {
            // A demo never opens the machine's serial ports: another station on this machine may
            // hold them.
            ini.WriteString(QStringLiteral("FootSwich"), QStringLiteral("opening"), QStringLiteral("close"));
            ini.WriteString(QStringLiteral("FootSwich"), QStringLiteral("openingRecord"),
                            QStringLiteral("close"));
            // The demo room shows its waiting queue; its door screen is a local stand-in.
            ini.WriteBool(QStringLiteral("UI"), QStringLiteral("B_ShowDengJiListButton"), true);
            ini.WriteBool(QStringLiteral("RoomScreen"), QStringLiteral("B_useRoomScreen"), true);
            ini.WriteString(QStringLiteral("RoomScreen"), QStringLiteral("S_RoomScreenIp"),
                            QStringLiteral("127.0.0.1"));
            ini.WriteString(QStringLiteral("RoomScreen"), QStringLiteral("s_RoomScreenMask"),
                            QStringLiteral("{num}号{name};"));
            // No hospital system feeds the demo: the operator types a walk-in patient's name.
            ini.WriteBool(QStringLiteral("NewPatient"), QStringLiteral("Disable_inputWhenNew"), true);
        }
        // The demo's hospital bridge is the simulated one beside the program (config.xml above); the
        // patient form's queries go to it.
        if (o.demo) {
            ini.WriteString(QStringLiteral("His"), QStringLiteral("BridgeLibrary"),
                            QStringLiteral("hisbridge-sim"));
            ini.WriteBool(QStringLiteral("His"), QStringLiteral("UseHisPort"), true);
        }
    } catch (const ConfigWriteError& ex) {
        return fail(QString::fromUtf8(ex.what()));
    }
    log->append(QStringLiteral("站点已建立: ") + root);
    return true;
}
