// The case archive window "病案管理": past examinations found by criteria, listed in a grid, from
// which the operator opens a case in the main window, deletes it, edits its pathology diagnosis
// or exports the list to a workbook. The search itself and every statement live in
// reports/casearchive.h.
#pragma once

#include "reports/casearchive.h"
#include "core/dayrange.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTableView;
class QTextEdit;
class QToolButton;
class CaseArchiveModel;

// What the window asks of the main window.
class CaseArchiveHost {
public:
    virtual ~CaseArchiveHost() = default;
    // Opens the case (its archive number, and the StudyId last clicked) for work in the main window;
    // the lock test has passed.
    virtual void OpenArchivedCase(const QString& accnu, int studyId) = 0;
};

class Tbingliselectform : public QDialog {
    Q_OBJECT
public:
    explicit Tbingliselectform(QWidget* parent = nullptr);

    void SetHost(CaseArchiveHost* host) { m_host = host; }

    void FormCreate();
    void FormShow();
    void FormHide();
    // "查询"
    void RzToolButton4Click();
    // "清除查询条件"
    void RzToolButton7Click();
    void SetDpQuJuJian();
    void sq_songjiankeishiChange();
    // "打开", also a double click on a row.
    void RzToolButton1Click();
    // "删除"
    void RzToolButton2Click();
    void RzDBGrid1CellClick(int row);
    void RzDBGrid1TitleClick(int column);
    void bl_SaveClick();
    // A double click on "病理诊断:" switches the memo and "保存" between editable and not.
    void TogglePathologyEditing();
    // A double click on "检查所见:" shows or hides "修改Richedit", the current row's two report texts.
    void ToggleRichEdit();
    // "修改" of "修改Richedit": both texts into the memos below the grid and into the row's
    // examination, the memos left editable.
    void RichCopyClick();
    void BtExporttoExcelClick();
    // The export of the grid's visible columns; the caller says "导出完成".
    bool ExportGridToExcel();

    CaseArchiveCriteria Criteria() const;
    int LastClickedStudyId() const { return m_studyId; }

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    // Runs the held statement into the list (the current row kept at keepRow where it can be);
    // false (said) when it failed.
    bool loadResult(int keepRow = -1);
    // The report texts of the chosen examination and their version, read fresh.
    void chooseRowTexts(int studyId);
    // use runs while the data module's archive result holds every field of the listed cases.
    // How many of how many cases the list holds, for the list report (empty when it holds all).
    QString listedText() const;
    void withArchiveResult(const std::function<void()>& use);
    void memoTextsStored(const QString& findings, const QString& diagnosis, qint64 version);
    int currentRow() const;
    QVariant currentValue(const QString& field) const;
    void showRowMemos(int row);
    // Writes the memos' texts to m_memoStudyId while they are editable and changed; false (said) when
    // the write fails, the memos then keep their text.
    bool writeMemoEdits();
    void endMemoEditing();

    CaseArchiveHost* m_host = nullptr; // the main window, which outlives this window
    CaseArchiveLists m_lists;
    CaseArchiveKey m_key = CaseArchiveKey::StudyId;
    int m_studyId = -1;
    // The version of m_studyId's row read with its texts when the row was chosen: the archive's
    // writes are refused once another writer moved the row on (-1: the row could not be read).
    qint64 m_studyVersion = -1;
    bool m_busy = false;
    QDate m_listedFrom, m_listedTo;                        // the days of the search that made the listed rows
    CaseArchiveStatement m_statement;                      // the search that made the listed rows
    QString m_rowFindings, m_rowDiagnosis, m_rowPathology; // the chosen row's texts as read

    CaseArchiveModel* m_model = nullptr;
    QTableView* m_grid = nullptr;
    QLabel* m_info = nullptr;
    QLineEdit *m_archiveNo = nullptr, *m_name = nullptr, *m_ageMin = nullptr, *m_ageMax = nullptr;
    QLineEdit *m_bedNo = nullptr, *m_outpatientNo = nullptr, *m_inpatientNo = nullptr, *m_wardNo = nullptr;
    QLineEdit *m_findings = nullptr, *m_diagnosis = nullptr, *m_pathology = nullptr;
    QComboBox *m_site = nullptr, *m_sex = nullptr, *m_source = nullptr, *m_department = nullptr;
    QComboBox *m_sendingDoctor = nullptr, *m_examType = nullptr, *m_model_ = nullptr, *m_examDoctor = nullptr;
    QComboBox* m_preset = nullptr;
    PresetRange m_presetRange; // the range the preset set, and on which day
    QDateEdit *m_from = nullptr, *m_to = nullptr;
    QRadioButton *m_asc = nullptr, *m_desc = nullptr;
    QPlainTextEdit *m_shownFindings = nullptr, *m_shownDiagnosis = nullptr, *m_pathologyMemo = nullptr;
    QLabel* m_pathologyLabel = nullptr;
    QLabel* m_findingsLabel = nullptr;
    QGroupBox* m_richGroup = nullptr;
    QTextEdit *m_richFindings = nullptr, *m_richDiagnosis = nullptr;
    int m_memoStudyId = -1;                  // the examination the editable memos write to; -1: not editable
    qint64 m_memoVersion = -1;               // its row's version after the archive's last write
    QString m_memoFindings, m_memoDiagnosis; // their texts as last written
    QPushButton* m_pathologySave = nullptr;
    QCheckBox *m_deleteAlert = nullptr, *m_deleteFolder = nullptr;
};

// The standing window, made on first use.
Tbingliselectform* bingliselectform();
QObject* CreateCaseArchiveWindow();
