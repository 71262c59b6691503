// The texts of a call: the calling server's call and voice texts, the last-call label and the
// room door screen's text built from the first waiting patients. Plain functions of their inputs.
#pragma once

#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

class QueueRow;

// A value as a field of a calling-server or door-screen text: the separators of those texts ("^"
// between fields, ";" between the door screen's items) become their full-width forms "＾" and "；",
// so that a name holding one neither adds a field nor empties the door screen's text.
QString PeerField(const QString& value);
// True when PeerField changes value (the caller says so in the day log).
bool HasPeerSeparator(const QString& value);

// "ZDHJ^ZDID:<id>^PDHM:<number>^NAME:<name>^ZSNM:<room>^DLMC:<queue>"; number and name trimmed,
// every value through PeerField.
QString CallText(int zdlid, const QString& number, const QString& name, const QString& roomName,
                 const QString& queueName);
QString CallTextOf(int zdlid, const QueueRow* row, const QString& roomName);
inline QString VoiceText(const QString& text) {
    return QStringLiteral("HINT") + text;
}
// "number^name", both trimmed and through PeerField.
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
