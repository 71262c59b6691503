/*
 * Builds the caret-separated texts for the calling server, the label of the last call and the text
 * of the door screen, all as plain functions without shared state. Numbers and names go through
 * CalledItem into FirstTenText; ScreenList cuts such lists apart again at ";", and RoomScreenText
 * cuts each item at "^". The cutting depends on the separators inside values having been replaced
 * beforehand, so new item texts should be made with CalledItem too.
 */
#include "patients/queuetexts.h"

#include "patients/queuelists.h"

QString PeerField(const QString& value) {
    QString v = value;
    v.replace(QLatin1Char('^'), QStringLiteral("＾"));
    v.replace(QLatin1Char(';'), QStringLiteral("；"));
    return v;
}

bool HasPeerSeparator(const QString& value) {
    return value.contains(QLatin1Char('^')) || value.contains(QLatin1Char(';'));
}

QString CallText(int zdlid, const QString& number, const QString& name, const QString& roomName,
                 const QString& queueName) {
    // The id fills %1 first; the four strings then go in with one call, so a name containing "%4"
    // is not taken for a placeholder.
    return QStringLiteral("ZDHJ^ZDID:%1^PDHM:%2^NAME:%3^ZSNM:%4^DLMC:%5")
        .arg(zdlid)
        .arg(PeerField(number.trimmed()), PeerField(name.trimmed()), PeerField(roomName), PeerField(queueName));
}

QString CallTextOf(int zdlid, const QueueRow* row, const QString& roomName) {
    // Without a row the text keeps all its fields, with number, name and queue empty.
    if (!row)
        return CallText(zdlid, QString(), QString(), roomName, QString());
    return CallText(zdlid, row->text(QStringLiteral("PaiDuiHao")), row->text(QStringLiteral("PatientName")),
                    roomName, row->text(QStringLiteral("DLName")));
}

// The result holds exactly one "^", which lets RoomScreenText split at the first one.
QString CalledItem(const QString& number, const QString& name) {
    return PeerField(number.trimmed()) + QLatin1Char('^') + PeerField(name.trimmed());
}

QString LastCallLabel(const QueueRow* row, const QString& roomName) {
    auto t = [row](const char* f) { return row ? row->text(QString::fromLatin1(f)).trimmed() : QString(); };
    const bool appointment = row && row->value(QStringLiteral("IsPred")).toInt() == 1;
    return QStringLiteral("排队号: ") + t("PaiDuiHao") + QStringLiteral(" 姓名: ") + t("PatientName") +
           QStringLiteral(" 诊室: ") + roomName + QStringLiteral(" 优先级: ") + t("yxjName") +
           QStringLiteral("  预约: ") + (appointment ? QStringLiteral("是") : QStringLiteral("否"));
}

QString FirstTenText(const QVector<QPair<QString, QString>>& numberAndName) {
    QStringList items;
    // The limit counts rows, and a row without number and name still gives the item "^".
    for (int i = 0; i < numberAndName.size() && i < 10; ++i)
        items.append(CalledItem(numberAndName[i].first, numberAndName[i].second));
    return items.join(QLatin1Char(';'));
}

QStringList ScreenList(const QString& emergency, const QString& appointment, const QString& normal,
                       const QString& calledItem, bool moveToFront) {
    QStringList items;
    // Items end only at ";": a name with a blank stays one item.
    for (const QString& text : {emergency, appointment, normal})
        for (const QString& item : text.split(QLatin1Char(';')))
            if (!item.trimmed().isEmpty())
                items.append(item.trimmed());
    if (moveToFront && !calledItem.trimmed().isEmpty()) {
        // Matching is on the whole item: with "1^A;2^B" and "2^B" called, the list becomes "2^B",
        // "1^A". A called item missing from the lists is still put in front.
        items.removeAll(calledItem.trimmed());
        items.prepend(calledItem.trimmed());
    }
    return items;
}

QString RoomScreenText(const QStringList& items, const QString& mask, const QString& tailMask,
                       const QString& hint, bool* ok) {
    if (ok)
        *ok = true;
    QString joined;
    for (int i = 0; i < items.size() && i < 5; ++i) {
        const QString item = items[i].trimmed();
        if (item.isEmpty()) {
            // The placeholders stay in for now and get the vacant texts after the loop.
            joined += mask;
            continue;
        }
        const int caret = item.indexOf(QLatin1Char('^'));
        if (caret < 0) {
            if (ok)
                *ok = false;
            return QString();
        }
        QString t = mask;
        t.replace(QStringLiteral("{name}"), item.mid(caret + 1).trimmed());
        t.replace(QStringLiteral("{num}"), item.left(caret).trimmed());
        joined += t;
    }
    joined.replace(QStringLiteral("{name}"), QStringLiteral("候诊空"));
    joined.replace(QStringLiteral("{num}"), QStringLiteral("0000"));
    QString tail = tailMask;
    tail.replace(QStringLiteral("{tipinfo}"), hint);
    return joined + tail;
}
