/*
 * Builds the tagged texts that describe an examination to the external capture program and sends
 * each one to its window by title; a failed delivery is only logged, and the caller learns nothing
 * of it.
 */
#include "capture/osprey.h"

#include "core/paths.h"
#include "platform/windowmessages.h"

#include <QDebug>

QString OspreyPathText(const QString& localRoot, const QString& studyFolder) {
    QString folder = StudyFolderPath(localRoot, studyFolder);
    // A slash is added only where it is missing, so it never doubles.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return QStringLiteral("path^") + folder;
}

QStringList OspreyStudyTexts(const OspreyStudy& study, OspreyOrder order) {
    const QString capt = QStringLiteral("capt^") + study.caption;
    const QString path = OspreyPathText(study.localRoot, study.studyFolder);
    const QString qzst = QStringLiteral("qzst^") + study.prefix;
    return order == OspreyOrder::CaptionFirst ? QStringList{capt, path, qzst} : QStringList{path, capt, qzst};
}

void SendToOsprey(const QString& text) {
    if (!sd::SendCopyDataText(kOspreyWindowTitle, text))
        qDebug().noquote() << "external capture program not reached:" << text;
}
