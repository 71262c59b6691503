// The keys of VQset.ini that the main window reads at its creation, in reading order, with their
// defaults, and the few keys read elsewhere at start. The program-wide values they feed are set by
// their readers; this table only fixes section, key, type and default.
#pragma once

#include "core/pubconfig.h"

#include <QHash>
#include <QString>
#include <QStringView>
#include <QVariant>
#include <span>

enum class SettingType { Bool, Integer, Text };

struct SettingKey {
    const char16_t* section;
    const char16_t* key;
    SettingType type;
    const char16_t* defaultText; // "0"/"1" for Booleans, decimal for integers
    const char* feeds;           // what the value drives, for readers of the table

    QString Section() const { return QString::fromUtf16(section); }
    QString Key() const { return QString::fromUtf16(key); }
    bool DefaultBool() const;
    int DefaultInteger() const;
    QString DefaultText() const { return QString::fromUtf16(defaultText); }
    // The default as a QVariant of the key's type (bool, int or QString).
    QVariant DefaultValue() const;
    // The stored value (or the default) as a QVariant of the key's type.
    QVariant Read(const TpubConfig& cfg) const;
};

// The keys read by the main window's creation, in the order it reads them.
std::span<const SettingKey> SettingsCatalogue();
// Keys read at start outside the main window's creation: the start-up flag, the workstation name
// as the enrolment reads it, and those of the main window's first showing.
std::span<const SettingKey> OtherStartSettings();

// Finds a key of either table, section and key without regard to case; nullptr when unknown.
const SettingKey* FindSetting(QStringView section, QStringView key);

// Reads one key of the catalogue with its catalogue default. An unknown key or a wrong type is a
// programming error (asserted) and reads as the type's empty value.
bool CatalogueBool(const TpubConfig& cfg, QStringView section, QStringView key);
int CatalogueInteger(const TpubConfig& cfg, QStringView section, QStringView key);
QString CatalogueText(const TpubConfig& cfg, QStringView section, QStringView key);

// Every key of SettingsCatalogue() read once, in order.
class CatalogueValues {
public:
    bool Bool(QStringView section, QStringView key) const;
    int Integer(QStringView section, QStringView key) const;
    QString Text(QStringView section, QStringView key) const;
    QVariant Value(QStringView section, QStringView key) const;
    int size() const { return int(m_values.size()); }

private:
    friend CatalogueValues ReadSettingsCatalogue(const TpubConfig& cfg);
    QHash<QString, QVariant> m_values; // "section/key" in lower case
};
CatalogueValues ReadSettingsCatalogue(const TpubConfig& cfg);
