// The three operations against the file service; each logs its outcome and never fails the run.
#pragma once

#include "options.h"
#include "setting.h"

struct ServicePaths {
    static constexpr const char* Upload = "api/Filefrans/UploadMultipartFileYs";
    static constexpr const char* Delete = "api/Filefrans/DeleteFile";
    static constexpr const char* Download = "api/Filefrans/DownLoadDir";
};

void go_upLoadFile(const FerrylinkSettings& cfg, const FerrylinkOptions& opt);
void go_deleteFile(const FerrylinkSettings& cfg, const FerrylinkOptions& opt);
void go_downLoadDir(const FerrylinkSettings& cfg, const FerrylinkOptions& opt);

// The local folder a download of subPath unpacks into.
QString DownloadTarget(const QString& localRootDir, const QString& subPath);
// False for a sub-path that could leave the local root: a ".." element or a drive letter.
bool IsSafeSubPath(const QString& subPath);
