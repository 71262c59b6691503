// The texts exchanged with the hospital's fee-control program and what the main window does with
// the copy-data texts it receives (from that program and from the external capture program).
//
// Out: copy-data texts to the window titled "防漏费系统接口" (platform/windowmessages.h): "MAX",
// "UPDATA", "TITLE#" + caption from the patient form, "YZP#xm_..." and "PRTADD#xm_..." from the report
// preview. In, on the main window's own message socket: "LouFi#..." patient data, exactly "YYZ#TRUE"
// or "YYZ#FALSE" (printing allowed or not), and "cped^" + the path of a new still.
#pragma once

#include <QString>

inline const QString kFeeControlWindowTitle = QStringLiteral("防漏费系统接口");
inline const QString kFeeControlUnreachableText = QStringLiteral("与防漏费系统接口通迅失败!");

enum class CopyDataKind { None, PatientData, PrintAllowed, PrintRefused, Still };
// What a received text is; texts that match nothing are None.
CopyDataKind CopyDataKindOf(const QString& text);
// The path of a "cped^" text: every "cped^" removed.
QString StillPathOf(const QString& text);
// True when path names a file below root (after "." and ".." are resolved, and symbolic links where
// the path exists); the external capture program writes only into the open examination's folder.
bool PathBelowRoot(const QString& path, const QString& root);

class FeeLeakLink {
public:
    // Sends text to the fee-control program; false when its window does not listen or the text
    // could not be handed over in time.
    static bool Send(const QString& text);
};
