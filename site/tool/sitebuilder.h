// Lays out a program folder: settings, data-link files, a fresh database with seed rows and the
// program-folder data below site/data (and site/demo for a demo site).
#pragma once

#include "core/db/newdatabase.h"

#include <QString>
#include <QStringList>

// The port of the demo's fake health-check service unless another is given.
inline constexpr int kDemoHealthCheckPort = 18090;

struct SiteOptions {
    QString folder;
    bool demo = false;
    QString pg;              // "host:port:user[:dbname]"; empty for SQLite
    QString siteSource;      // the folder holding data/ and demo/
    QString ferrylinkDir;    // copied into the folder when it exists
    QString serviceRoot;     // the stand-in file service's root, laid out when given
    int servicePort = 0;     // the file service's port on this machine for Ferrylink; 0 keeps app.ini's
    int healthCheckPort = 0; // the demo's health-check service on this machine; 0: kDemoHealthCheckPort
    SiteSeed seed;
};

// The picture of the about box (resource/about.jpg): the program's name and version, as JPEG.
// Needs a QGuiApplication (its fonts).
QByteArray DrawAboutPicture(const QString& version);

// Returns false with *error set; *log receives one line per step.
bool BuildSite(const SiteOptions& options, QStringList* log, QString* error);
