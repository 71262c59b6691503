// The program's entry: single copy, splash, database test and the standing windows.
#pragma once

#include <QString>

class QApplication;
class QWidget;
class Tlogoform;

// The whole start: one copy per user (a second start brings the running copy's main window to the
// front and ends with 0, creating no window), then the application and LoadWorkstation, then the
// message loop while a main window exists.
int RunWorkstation(int argc, char** argv);

// Everything between the application object and the message loop: the backup script, the splash,
// the database test and the standing windows. False when the program must end (the database test
// failed; the connection choice is switched and the operator told).
bool LoadWorkstation();

// [host] 本地运行 of VQset.ini in the program folder, read and written by accessors of their own.
bool ReadRunLocal();
void SaveRunLocal(bool value);
// The data-link file the start-up tests: Connect_Local.udl when RunLocal, else Connect_Remote.udl.
QString StartupDataLinkFile();

// Loads the image format plugins on a worker thread, while the splash comes up and the database is
// tested: the first picture or icon a window loads would otherwise wait while every plugin is opened.
void LoadImagePluginsAside();
// Starts BackUpConfig from the program folder when it is there (hidden, not waited for).
void StartBackupScript();
// Starts the image service program of the program folder unless a process of that very file runs.
void StartImageServiceHelper();
// Creates the standing windows with their splash steps; false when a creation failed.
bool CreateStandingWindows(Tlogoform& splash);
// Shows, restores and raises a window, as a second start asks of the running copy.
void BringToFront(QWidget* window);
// Chinese standard buttons and glyphs.
void InstallChineseUi(QApplication& app);
