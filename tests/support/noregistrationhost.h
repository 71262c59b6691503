/*
 * Implements RegistrationHost with no effects, so that code needing a host can run without a main
 * window. The void calls do nothing and the bool ones report success, which lets a caller carry on
 * as if the step had worked.
 */
#pragma once
// A main window that does nothing around a registration: for patient forms tested on their own.

#include "core/registrationhost.h"

namespace sdtest {

class NoRegistrationHost : public RegistrationHost {
public:
    void ResetForNewCase() override {}
    // Reports success although no study becomes open.
    bool OpenRegisteredStudy(int, const QString&) override { return true; }
    void ReloadOpenStudy(int) override {}
    void AfterStudyOpened() override {}
    void EnableEditing(bool) override {}
    void ChangePatientSource(int, const QString&) override {}
    void SendToExternalCapture(const QString&) override {}
    // Stays empty even after SetMainCaption(), which stores nothing.
    QString MainCaption() const override { return {}; }
    void SetMainCaption(const QString&) override {}
    void LoadTodayList(const QString&) override {}
    bool ChooseDayListRow(const QString&) override { return true; }
    bool SetCaptureStatus(const QString&, const QString&) override { return true; }
    bool SetWriteStatus(const QString&, const QString&) override { return true; }
    void RefreshCapturePatient() override {}
    void OpenChosenStudy() override {}
    bool OpenStudyForWriting(int) override { return true; }
    void CancelRecordChanges() override {}
};

} // namespace sdtest
