// The texts of a call: the calling server's call and voice texts, the last-call label and the
// room door screen's text built from the first waiting patients. Plain functions of their inputs.
#pragma once

#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

class QueueRow;

// "ZDHJ^ZDID:<id>^PDHM:<number>^NAME:<name>^ZSNM:<room>^DLMC:<queue>"; number and name trimmed.
QString CallText(int zdlid, const QString& number, const QString& name, const QString& roomName,
                 const QString& queueName);
QString CallTextOf(int zdlid, const QueueRow* row, const QString& roomName);
inline QString VoiceText(const QString& text) {
    return QStringLiteral("HINT") + text;
}
// "number^name", both trimmed.
QString CalledItem(const QString& number, const QString& name);
QString LastCallLabel(const QueueRow* row, const QString& roomName);

// Up to ten items "number^name" of a list's rows, joined by ";".
QString FirstTenText(const QVector<QPair<QString, QString>>& numberAndName);

// The door screen's list: the emergency, appointment and normal texts in that order, split into
// items at ";". With moveToFront the called item comes first and appears once.
QStringList ScreenList(const QString& emergency, const QString& appointment, const QString& normal,
                       const QString& calledItem, bool moveToFront);

// The door screen's text of the first five items through the item mask ("{num}", "{name}"),
// then the tail mask with "{tipinfo}" as the hint. Empty, with ok false, when an item has no "^".
QString RoomScreenText(const QStringList& items, const QString& mask, const QString& tailMask,
                       const QString& hint, bool* ok = nullptr);
