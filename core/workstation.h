// Who and where this workstation is: its room name, its row in 系统设置, the site values of
// ServerConfig, an operator's rights and an examination type's modality; and the copy of an
// examination folder from the server image root to the local one.
//
// Every lookup runs on the connection given, by default the data module's mainConnection.
#pragma once

#include "core/mainvalues.h"
#include "core/rights.h"

#include <QSqlDatabase>
#include "core/db/query.h"
#include <QString>
#include <QVariantList>
#include <stdexcept>

class QWidget;

// A database error raised to the caller of a lookup.
class LookupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The connection every lookup uses unless told otherwise.
QSqlDatabase MainDb();

// Prepares sql, binds values in order and runs it; throws LookupError when that fails.
DbQuery RunLookup(const QSqlDatabase& db, const QString& sql, const QVariantList& values = {});

// The two image roots, without trailing separators: local (ServerConfig 本地路径) and server (影像路径).
using TSavePath = ImageRoots;

// This computer's host name and its address as dotted text.
struct TregINfo {
    QString computerName;
    QString ip;
};

// Program-wide state of the examination folder copy.
struct StudyCopyState {
    // The open examination was registered at this workstation since the start (set by the patient
    // form's saves); its folder is then not copied from the server.
    bool StudyRegisteredHere = false;
};
StudyCopyState& StudyCopy();

// [Host] 机器名称 of VQset.ini in the program folder, default "内镜一室".
QString ReadHostMachineName();
// cValues of the ServerConfig row named name (trimmed); empty when db is not open or there is no row.
QString ReadServerConfig(const QString& name, const QSqlDatabase& db = MainDb());
TSavePath ReadImageRoots(const QSqlDatabase& db = MainDb());
QString ReadHospitalName(const QSqlDatabase& db = MainDb());

// The host name and the first IPv4 address of an interface that is up and not the loopback (the
// host name itself resolves to 127.0.1.1 on Debian); the resolved address only when there is none.
TregINfo ReadHostAddress();
// The enrolment test: writes this computer's name and address into the 系统设置 row of
// ReadHostMachineName and returns true; false when the workstation has no row.
bool RegisterHostAddress(const QSqlDatabase& db = MainDb());

// 科室名称 of this workstation's 系统设置 row ([host] 机器名称 through GlobalConfig, empty default);
// empty when there is no row.
QString ReadHostDepartment(const QSqlDatabase& db = MainDb());
// The rights of the first 科室 row whose 医生 equals doctor; none at all without a row.
TDoctorRights ReadDoctorRights(const QString& doctor, const QSqlDatabase& db = MainDb());
// modality of the 检查类型 row of examType; "OT" without a row.
QString ReadModality(const QString& examType, const QSqlDatabase& db = MainDb());

// Copies an examination folder from the server image root to the local one with the progress dialog.
// Nothing is copied while StudyRegisteredHere is set. A local file is never overwritten, except one
// that is a cut-off copy of the server file (what an interrupted copy leaves). Returns false when
// nothing was copied because the folders are missing or empty.
bool CopyFolderWithProgress(const QString& serverFolder, const QString& localFolder,
                            QWidget* parent = nullptr);
