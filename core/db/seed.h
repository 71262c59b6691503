// The rows a new site needs before its first start: examination types with their scope models and
// template roots, the workstation row, an administrator account, fee types, the queue of the room,
// and the ServerConfig values the start-up and the day list read.
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

struct SiteSeed {
    QString roomName = QStringLiteral("胃镜一室");
    QString department = QStringLiteral("内窥镜室");
    QString hospital = QStringLiteral("示例医院");
    QString adminName = QStringLiteral("管理员");
    QString adminShortName = QStringLiteral("admin");
    QString adminPassword;   // stored hashed; required
    QString localImageRoot;  // ServerConfig 本地路径
    QString serverImageRoot; // ServerConfig 影像路径
    QString resourceDir;     // the program folder's resource folder: body diagrams are stored by full path
    // A second queue, the common room and a dozen waiting patients, so a demo queue is not empty.
    bool demoQueue = false;
    QString healthCheckAddress; // ServerConfig exPort接口地址 (the health-check service description)
};

// The select clause of the day list as a new site gets it (姓名 second; PrintedCount as 打印次数).
QString DefaultTodayListClause();

// The examination types a new site gets, in their order (the demo also gets 骨髓检查).
QStringList SeededExamTypes(bool demo = false);

// Inserts the seed rows in one transaction.
bool SeedSite(QSqlDatabase db, const SiteSeed& seed, QString* error);
