// Plays the outside registration system of the hand-over (patients/handover.h): it writes the called
// registration's id into the store and sends the call to the window the store names. It edits the
// store as plain text and frames the message by hand, so that it tries the contract as an outside
// program would, not the workstation's own helpers.
#pragma once

#include <QString>

namespace sdtest {

class FakeRegistrationSystem {
public:
    explicit FakeRegistrationSystem(QString storePath) : m_store(std::move(storePath)) {}

    // RevFromHandle and RevJiaoHaoMsg as the store holds them (empty and 0 when missing).
    QString ServerName() const;
    int CallMessage() const;
    // Sets jhid in the store, keeping every other line; a null id removes the value.
    bool WriteRegistrationId(const QString& id, QString* error = nullptr) const;
    // Connects to RevFromHandle and sends one frame: the number RevJiaoHaoMsg and the text "1126".
    bool SendCall(QString* error = nullptr) const;
    // Both, in that order.
    bool Call(const QString& id, QString* error = nullptr) const {
        return WriteRegistrationId(id, error) && SendCall(error);
    }

private:
    QString value(const QString& key) const;
    QString m_store;
};

} // namespace sdtest
