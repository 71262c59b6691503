// A site database open as mainConnection with the waiting rooms the queue tests need: this room
// (胃镜一室, its own queue 胃镜一室), the common room, another room and a second queue 肠镜.
#pragma once

#include "dbfixture.h"

#include <QDateTime>
#include <QVariant>

namespace sdtest {

struct QueueEntryFields {
    QString number, name;
    int room = 0;                              // a roomid; 0 takes this room
    int queue = 0;                             // a dlid; 0 takes this room's queue
    QString priority = QStringLiteral("普通"); // empty: no priority
    QVariant isPred = 0;                       // null: none
    QDateTime statTime{};
    QString state = QStringLiteral("排队中");
};

class QueueSite {
public:
    explicit QueueSite(const QString& engine);
    ~QueueSite();
    bool ok() const { return m_ok; }
    QString error() const { return m_error; }

    int addEntry(const QueueEntryFields& e);
    QVariant scalar(const QString& sql, const QVariantList& values = {}) const;
    QString entryState(int zdlid) const; // "PDStatite hjstate lastRoomId"

    ProgramFolder pf;
    SiteDatabase site;
    int room = -1, commonRoom = -1, otherRoom = -1, queue = -1, colonQueue = -1;

private:
    bool m_ok = false;
    QString m_error;
};

} // namespace sdtest

#define SD_QUEUE_SITE(var, engine)                                                                           \
    sdtest::QueueSite var(engine);                                                                           \
    QVERIFY2(var.ok(), qPrintable(var.error()))
