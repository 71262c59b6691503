// The WDM card's settings file WdmConfig.ini.
#pragma once

#include <QSize>
#include <QString>

struct WdmSettings {
    int DevIndex = -1;       // [VideoSource] index in the device list; -1: the first device
    QString DevPath;         // [VideoSource] the device's path; found again after the numbers change
    int VideoInput = 0;      // [VideoSource]
    QString TestSource;      // [VideoSource] a test-source pattern ("ball", "smpte", ...) instead of a device
    int VideoSize = -1;      // [VideoFormat] index in the size list; -1: the source's own size
    int VideoStandard = 0;   // [VideoFormat]
    int FrameRate = 0;       // [VideoFormat] frames per second; 0: the source's own rate
    int Videocompresser = 0; // [VideoRecord]
    int CompressType = 0;
    int CompressMode = 1;
    int RecordingSize = 0;
    int RenderIndex = 0;     // [VideoRecord] Wdm_RenderIndex (written only)
    int Auciocompresser = 0; // [AudioRecord]
    bool Recording = false;  // [AudioRecord] Redording: record sound
};

WdmSettings LoadWdmConfig(const QString& fileName);
// Throws ConfigWriteError when the file cannot be written.
void SaveWdmConfig(const QString& fileName, const WdmSettings& s);

struct V4l2Device;
// The device the settings name: the one at DevPath when it is present, else the one at DevIndex (-1:
// the first). -1 when there is none.
int WdmDeviceIndex(const WdmSettings& s, const QList<V4l2Device>& devices);

// The sizes a test source offers, by VideoSize index.
const QList<QSize>& WdmTestSourceSizes();
