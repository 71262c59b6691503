// The texts the workstation sends to the external capture program (its window "视频采集"), and the
// sending itself (platform/windowmessages.h describes the local-socket contract).
#pragma once

#include <QString>
#include <QStringList>

inline const QString kOspreyWindowTitle = QStringLiteral("视频采集");

struct OspreyStudy {
    QString caption;     // the main window's caption
    QString localRoot;   // the local image root
    QString studyFolder; // CurrentStudyFolder, relative
    QString prefix;      // the examination type's archive-number prefix, not trimmed
};

// "path^" + the examination folder as a native path with a closing "/".
QString OspreyPathText(const QString& localRoot, const QString& studyFolder);
// The three texts that tell the program the examination. The start of the program sends the caption
// first ("capt^", "path^", "qzst^"); the patient form's save and the opening of an examination send
// the folder first ("path^", "capt^", "qzst^").
enum class OspreyOrder { CaptionFirst, PathFirst };
QStringList OspreyStudyTexts(const OspreyStudy& study, OspreyOrder order);
inline const QString kOspreyCloseText = QStringLiteral("exit^close");

// One message to the program; nothing happens (a debug line only) when it is not running.
void SendToOsprey(const QString& text);
