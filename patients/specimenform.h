// The specimen window "送检标本": the specimens of the examination handed over, the specimen templates
// of its type and its pathology serial of the day. Closing stores the serial and writes the specimen
// summary into the examination's 活检部位. The statements are in specimens.h.
#pragma once

#include "patients/specimens.h"

#include <QDialog>
#include <QList>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;

class TFormSongJianBiaoBen : public QDialog {
    Q_OBJECT
public:
    explicit TFormSongJianBiaoBen(QWidget* parent = nullptr);

    // Forgets the previous examination, keeps these texts and shows them; empties 标本编号, 标本名称,
    // 采取部位 and 数量. The window works for exam (its number is the one shown) and no other: when
    // another examination comes into hand it closes, and what it would still write for exam then is
    // refused with a message naming the patient.
    void SetStudy(const BoundStudy& exam, const QString& Name, const QString& ExamType, const QString& Age,
                  const QString& Sex);
    const SpecimenStudy& Study() const { return m_study; }
    // The room whose claim the 活检部位 write makes.
    void SetRoom(const QString& room) { m_room = room; }

    // Entry fields empty; specimens, templates and the serial (the saved one, else a new one) loaded.
    void FormShow();
    void AddClick();          // "新增"
    void SaveTemplateClick(); // "保存到模板"
    void ClearClick();        // "清空"
    void AutoSerialClick();   // "自动生成"
    void GridClick(int row);
    void EditRowClick();   // pop-up "修改"
    void SaveEditClick();  // "保存修改记录"
    void DeleteRowClick(); // pop-up "删除"
    void TemplateClick(int row);
    void TemplateDoubleClick(int row);
    void DeleteTemplateClick(); // template pop-up "删除"

    QList<Specimen> Specimens() const { return m_rows; }
    QList<SpecimenTemplate> Templates() const { return m_templates; }

    QLabel *LblAccnu = nullptr, *LblName = nullptr, *LblSex = nullptr, *LblAge = nullptr, *LblType = nullptr;
    QLineEdit *EdtBBNum = nullptr, *EdtBBName = nullptr, *EdtBBPart = nullptr, *EdtBBCont = nullptr,
              *EdtBBUnit = nullptr, *EdtBLSQDLSNo = nullptr;
    QPushButton *BtnAdd = nullptr, *BtnSaveTemplate = nullptr, *BtnClear = nullptr, *BtnAutoSerial = nullptr,
                *BtnSaveExit = nullptr, *BtnSaveEdit = nullptr;
    QTableWidget* DBGrid1 = nullptr;
    QListWidget* ListTemplates = nullptr;

Q_SIGNALS:
    // Closing wrote the summary into 活检部位 of examination accnu.
    void BiopsySitesWritten(const QString& accnu, const QString& text);

public:
    void done(int r) override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    // The specimens and templates read again into the lists; when the read fails the lists stay as
    // they were and the reason is told (tell) and given back.
    bool reloadSpecimens(bool tell = true, QString* error = nullptr);
    bool reloadTemplates(bool tell = true, QString* error = nullptr);
    void emptyEntryFields();
    bool entrySpecimen(Specimen* s);
    // The serial and the summary written in one step; false with m_closeFailure when not.
    bool closingSteps();
    // The examination the window was opened for is still in hand; else the refusal is shown.
    bool examStands();

    SpecimenStudy m_study;
    QObject* m_binding = nullptr; // lives as long as the window works for m_study.Exam
    QString m_room;
    QList<Specimen> m_rows;
    QList<SpecimenTemplate> m_templates;
    int m_editId = -1;
    bool m_deleted = false;
    bool m_closing = false;
    // Another examination came into hand: the window closes whatever its last write did.
    bool m_examLeft = false;
    // The showing could not read the examination's specimens: the window goes without writing.
    bool m_readFailed = false;
    QString m_closeFailure;
};
