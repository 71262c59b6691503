/*
 * Moves the live card's settings between WdmSettings and an ini file, and turns the stored device
 * choice into a position in a current device list. Loading gives a missing key its default; saving
 * writes the values back under the same section and key names. The two sides are not mirror
 * images: FrameRate is read but not written, and RenderIndex is written but not read.
 */
#include "capture/wdm/wdmconfig.h"

#include "capture/wdm/v4l2device.h"
#include "core/pubconfig.h"

#include <QList>

namespace {
const QString kSource = QStringLiteral("VideoSource");
const QString kFormat = QStringLiteral("VideoFormat");
const QString kRecord = QStringLiteral("VideoRecord");
const QString kAudio = QStringLiteral("AudioRecord");
} // namespace

WdmSettings LoadWdmConfig(const QString& fileName) {
    const TpubConfig ini(fileName);
    WdmSettings s;
    // The default -1 means no device was chosen yet; WdmDeviceIndex turns it into the first
    // device.
    s.DevIndex = ini.ReadInteger(kSource, QStringLiteral("DevIndex"), -1);
    s.DevPath = ini.ReadString(kSource, QStringLiteral("DevPath"), QString()).trimmed();
    s.VideoInput = ini.ReadInteger(kSource, QStringLiteral("VideoInput"), 0);
    s.TestSource = ini.ReadString(kSource, QStringLiteral("TestSource"), QString()).trimmed();
    s.VideoSize = ini.ReadInteger(kFormat, QStringLiteral("VideoSize"), -1);
    s.VideoStandard = ini.ReadInteger(kFormat, QStringLiteral("VideoStandard"), 0);
    s.FrameRate = ini.ReadInteger(kFormat, QStringLiteral("FrameRate"), 0);
    s.Videocompresser = ini.ReadInteger(kRecord, QStringLiteral("Videocompresser"), 0);
    s.CompressType = ini.ReadInteger(kRecord, QStringLiteral("CompressType"), 0);
    s.CompressMode = ini.ReadInteger(kRecord, QStringLiteral("CompressMode"), 1);
    s.RecordingSize = ini.ReadInteger(kRecord, QStringLiteral("RecordingSize"), 0);
    s.Auciocompresser = ini.ReadInteger(kAudio, QStringLiteral("Auciocompresser"), 0);
    // The key is spelled "Redording" here and in SaveWdmConfig. Both must stay the same, or the
    // stored choice is no longer found.
    s.Recording = ini.ReadBool(kAudio, QStringLiteral("Redording"), false);
    return s;
}

void SaveWdmConfig(const QString& fileName, const WdmSettings& s) {
    const TpubConfig ini(fileName);
    ini.WriteInteger(kSource, QStringLiteral("DevIndex"), s.DevIndex);
    ini.WriteInteger(kFormat, QStringLiteral("VideoSize"), s.VideoSize);
    ini.WriteInteger(kSource, QStringLiteral("VideoInput"), s.VideoInput);
    ini.WriteInteger(kFormat, QStringLiteral("VideoStandard"), s.VideoStandard);
    ini.WriteInteger(kRecord, QStringLiteral("Videocompresser"), s.Videocompresser);
    ini.WriteInteger(kAudio, QStringLiteral("Auciocompresser"), s.Auciocompresser);
    ini.WriteBool(kAudio, QStringLiteral("Redording"), s.Recording);
    ini.WriteInteger(kRecord, QStringLiteral("CompressType"), s.CompressType);
    ini.WriteInteger(kRecord, QStringLiteral("CompressMode"), s.CompressMode);
    ini.WriteInteger(kRecord, QStringLiteral("RecordingSize"), s.RecordingSize);
    ini.WriteInteger(kRecord, QStringLiteral("Wdm_RenderIndex"), s.RenderIndex);
    // Beside the index: the numbers of the devices may change between starts.
    ini.WriteString(kSource, QStringLiteral("DevPath"), s.DevPath);
    // An empty pattern is written only over an existing key, so a file without a test source does
    // not gain the key, while a pattern that was cleared is also cleared in the file.
    if (!s.TestSource.isEmpty() || ini.HasKey(kSource, QStringLiteral("TestSource")))
        ini.WriteString(kSource, QStringLiteral("TestSource"), s.TestSource);
}

int WdmDeviceIndex(const WdmSettings& s, const QList<V4l2Device>& devices) {
    // The path wins over the index: with DevIndex 1 and DevPath now at position 0, the result is
    // 0. A path that is not in the list falls through to the index.
    if (!s.DevPath.isEmpty())
        for (int i = 0; i < devices.size(); ++i)
            if (devices.at(i).path == s.DevPath)
                return i;
    // DevIndex -1 becomes 0. With an empty list 0 < 0 fails and the result is -1; index 3 with two
    // devices also gives -1.
    const int index = s.DevIndex < 0 ? 0 : s.DevIndex;
    return index < devices.size() ? index : -1;
}

const QList<QSize>& WdmTestSourceSizes() {
    // VideoSize is stored as a position in this list, so inserting or reordering entries changes
    // what saved files select: 1 now means 720 x 576.
    static const QList<QSize> sizes = {QSize(640, 480),  QSize(720, 576),  QSize(768, 576),
                                       QSize(1024, 768), QSize(1280, 720), QSize(1920, 1080)};
    return sizes;
}
