// The patient form's hospital query: the number class, the query through the bridge, the insurance
// card and the answer file into the fields.
#include "core/daylog.h"
#include "core/mainvalues.h"
#include "patients/hisanswer.h"
#include "patients/hisbridge.h"
#include "patients/patientform.h"
#include "platform/seams.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {
const QString kGreenChannel = QStringLiteral("绿色通道");
}

bool TPatientForm::initHisBridge() {
    if (m_bridge->IsInitialised()) {
        // Started earlier (a result return may come first): only the window that hears changes.
        m_bridge->SetPatientWindow(m_hisReceiver);
        return true;
    }
    return m_bridge->HisInit(HisConfigPath(), parentWidget(), m_hisReceiver);
}

void TPatientForm::LblCbx_numclassChange() {
    // A class with a letter takes the name from the hospital system unless hand entry is allowed.
    SetEntryEnabled(combo("LblCbx_numclass")->currentText() == kGreenChannel ||
                    mainSettings().DisableInputWhenNew);
    field("Edt_hisID")->setFocus();
}

void TPatientForm::RzBitBtn4Click() {
    // The bridge carries no query id: a second query before the first answer could load the
    // first patient's answer into the second registration.
    if (HisQueryPending())
        return;
    const QString numberClass = combo("LblCbx_numclass")->currentText();
    SetEntryEnabled(numberClass == kGreenChannel || mainSettings().DisableInputWhenNew);
    const QString number = edit("Edt_hisID")->text().trimmed();
    if (number.isEmpty() || !mainSettings().UseHisPort)
        return;
    if (!initHisBridge())
        return;
    QString error;
    if (!EmptyHisPatientIni(&error)) {
        sd::ShowError(error, windowTitle(), this);
        return;
    }
    m_hisQueryStart = sd::clock().tickMs();
    m_hisQueryNumber = number;
    for (const char* b : {"RzBitBtn4", "RzBitBtn5"})
        findChild<QPushButton*>(QString::fromLatin1(b))->setEnabled(false);
    m_hisQueryTimer->start();
    if (!m_bridge->GetMzinfo(HisQueryText(numberClass, number), &error)) {
        endHisQuery();
        DayLogWrite(error);
        sd::ShowError(QStringLiteral("HIS查询失败: ") + error, windowTitle(), this);
    }
}

void TPatientForm::RzBitBtn5Click() {
    if (HisQueryPending())
        return;
    QString error;
    const QString card = m_bridge->ReadYBCard(&error).trimmed();
    edit("Edt_hisID")->setText(card);
    if (!card.isEmpty())
        RzBitBtn4Click();
}

void TPatientForm::endHisQuery() {
    m_hisQueryStart = -1;
    m_hisQueryTimer->stop();
    for (const char* b : {"RzBitBtn4", "RzBitBtn5"})
        if (auto* button = findChild<QPushButton*>(QString::fromLatin1(b)))
            button->setEnabled(true);
}

void TPatientForm::hisQueryTick() {
    if (HisQueryPending() && sd::clock().tickMs() - m_hisQueryStart < kHisAnswerWaitMs)
        return;
    const bool unanswered = HisQueryPending();
    if (unanswered)
        DayLogWrite(QStringLiteral("HIS查询在%1秒内没有应答").arg(kHisAnswerWaitMs / 1000));
    endHisQuery();
    // The hospital system gives no answer for a number it does not know: said, so that the
    // operator does not wait for fields that will not come. What was typed stays.
    if (unanswered && isVisible())
        sd::ShowWarning(
            QStringLiteral("医院系统在%1秒内没有返回号码“%2”的病人资料：请核对号码与号码类型后重新查询，"
                           "或直接录入病人资料。")
                .arg(kHisAnswerWaitMs / 1000)
                .arg(m_hisQueryNumber),
            windowTitle(), this);
}

void TPatientForm::GetHisPatientInfoMsgFunc() {
    const bool fresh = HisQueryPending() && sd::clock().tickMs() - m_hisQueryStart < kHisAnswerWaitMs;
    if (!fresh) {
        // No query waits for it (a late answer, or one nobody here asked for): it may be another
        // patient's. A double click on the title strip still loads the file by hand.
        DayLogWrite(QStringLiteral("HIS应答到达时没有等待中的查询，未载入"));
        hisQueryTick();
        return;
    }
    endHisQuery();
    LoadPatientIni();
}

void TPatientForm::LoadPatientIni() {
    const HisPatientAnswer answer = ReadHisPatientIni(HisPatientIniPath(), sd::Now().date());
    for (const auto& [control, text] : answer.fields)
        setFieldText(control, text);
    setFieldText(QStringLiteral("ageunitcombox"), answer.ageUnit);
}
