// What the patient form asks of the main window around a registration: the window's areas that
// follow the new examination, the day list, the marks and the capture examination. The main window
// hands its implementation to the form; each step is the main window's own routine.
#pragma once

#include <QString>

class QWidget;

class RegistrationHost {
public:
    virtual ~RegistrationHost() = default;

    // Before a new case is opened. It changes nothing the save of the examination still in hand
    // writes (that save comes with the opening of the new one); the opening fills the window from the
    // new examination.
    virtual void ResetForNewCase() = 0;
    // The new examination becomes the open one through the one opening: its marks are taken, the
    // current record is reopened on it, its folder (relative, "\yyyy\mm\dd\hhmmsszzz") becomes the
    // current folder, the image strip is emptied and editing is enabled. False when the opening was
    // refused (the reason was shown): nothing of the new examination is loaded or shown as open.
    virtual bool OpenRegisteredStudy(int studyId, const QString& imageDir) = 0;
    // The examination open at the moment was corrected: the current record is read again.
    virtual void ReloadOpenStudy(int studyId) = 0;
    // The main window's save of the open record, the template tree and the caption lists.
    virtual void AfterStudyOpened() = 0;
    virtual void EnableEditing(bool value) = 0;
    virtual void ChangePatientSource(int studyId, const QString& source) = 0;
    virtual void SendToExternalCapture(const QString& text) = 0;
    virtual QString MainCaption() const = 0;
    virtual void SetMainCaption(const QString& caption) = 0;

    // The day list and the marks (false when a mark was refused; the reason has been shown).
    virtual void LoadTodayList(const QString& room) = 0;
    // The day list's row of the examination becomes the chosen one; false when it is not listed.
    virtual bool ChooseDayListRow(const QString& archiveNo) = 0;
    virtual bool SetCaptureStatus(const QString& archiveNo, const QString& room) = 0;
    virtual bool SetWriteStatus(const QString& archiveNo, const QString& room) = 0;
    // Reads the room's capture examination again and shows it.
    virtual void RefreshCapturePatient() = 0;
    // Opens the chosen day-list row for writing, as a double-click on it does.
    virtual void OpenChosenStudy() = 0;
    // Opens examination studyId for writing as the day list does, listed or not: the write mark is
    // taken and the room's earlier one let go in one step. False when it was refused (shown).
    virtual bool OpenStudyForWriting(int studyId) = 0;
    // The current record's pending changes are dropped ("取消" and closing the form).
    virtual void CancelRecordChanges() = 0;
    // A text for the fee-control program; false when it could not be sent (the host has told the
    // operator). A host without the link sends nothing.
    virtual bool Send_LouFeiData(const QString& text) {
        (void)text;
        return false;
    }
    // The settings dialog, shown modally over parent on the page named (its caption or tree text),
    // for the "<新建>" entries of the lists. A host without the dialog does nothing.
    virtual void OpenSystemSettings(const QString& page, QWidget* parent) {
        (void)page;
        (void)parent;
    }
};
