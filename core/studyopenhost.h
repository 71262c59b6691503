// What the opening of an examination for work asks of the main window: the window's own steps,
// in the order the opening calls them. Declared here so that the opening itself (patients/) needs
// no window; the main window implements it, tests record the calls.
#pragma once

#include <QString>

class StudyOpenHost {
public:
    virtual ~StudyOpenHost() = default;
    // Saves the examination open now when it has unsaved changes; false when that save failed,
    // which stops the opening so nothing typed is lost.
    virtual bool SaveOpenStudyFirst() = 0;
    // Tells the operator why the opening stopped (a lock of another room, a missing record, ...).
    virtual void ShowOpenRefusal(const QString& text) = 0;
    // The record was reloaded: the item list is emptied, the fields show the new record, editing
    // is enabled, the save stays off until the opening is done.
    virtual void ShowOpenedRecord() = 0;
    // The examination type's settings and the body-diagram markers.
    virtual void ApplyStudyType(const QString& type) = 0;
    // The folder copy from the server image root (opening from the day list).
    virtual void CopyFolderFromServer(const QString& folder) = 0;
    // The download of the folder is running; elapsed and limit in milliseconds.
    virtual void ShowDownloadProgress(int elapsedMs, int limitMs) = 0;
    virtual void HideDownloadProgress() = 0;
    virtual void LoadExamTypeRow(const QString& type) = 0;
    // Strip, print tiles, grid form, captions, the folder pane, the template tree; save off.
    virtual void FillStudyViews() = 0;
    virtual void SendToExternalCapture(const QString& text) = 0;
    virtual void LoadRequisitionItems(const QString& hbSqdId) = 0;
    // The marks were taken (the capture examination may have changed).
    virtual void MarksTaken() {}
    // The examination in hand has no folder yet (its ImageDir is empty): one is made and written to
    // it, and the holder's folder follows. False when that failed (the reason is in the day log).
    virtual bool EnsureStudyFolder() { return false; }
    // The opening holds the window: editing and the save are off until OpeningEnded.
    virtual void OpeningStarted() {}
    // The opening is over; opened false: it stopped after the marks were taken.
    virtual void OpeningEnded(bool opened) { (void)opened; }
};
