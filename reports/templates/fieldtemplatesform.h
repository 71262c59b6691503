// "模板db": the field template window. The main window opens it on a record field (its name, how it
// holds its text, the examination type, the data field and its text); the window lists the field's
// templates by class, edits them, and writes the chosen text back into that field. One window for
// the program's life: hidden when closed, refreshed when shown again.
#pragma once

#include "core/examinhand.h"
#include "reports/templates/fieldtemplates.h"

#include <QDialog>
#include <QPointer>
#include <QSqlDatabase>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QTableWidget;

class TMod_form : public QDialog {
    Q_OBJECT
public:
    explicit TMod_form(QSqlDatabase mainConnection, QWidget* parent = nullptr);

    // Set by the opener; the window writes into the control named ModFormTargetName of TargetForm.
    QPointer<QWidget> TargetForm;
    QString ModFormTargetName;
    QString ModFormTargetClass; // "TRzDBEdit", "TRzMemo", "TRzDBMemo", "TRzEdit", "TRzDBComboBox"
    QString ModFormExamType;
    QString ModFormField;

    void LoadFieldTemplateClasses(const QString& Type, const QString& Field);
    void LoadFieldTemplates(const QString& Type, const QString& Field, const QString& Class);
    QString ReadFieldTemplate(const QString& Guid);
    void InsertFieldTemplate(const QString& Class, const QString& Title, int Order, const QString& Value);
    void UpdateFieldTemplate(const QString& Guid, const QString& Class, int Order, const QString& Value,
                             const QString& Title);
    void ClearFieldTemplateEditor();
    void dbgridclassclick();

    // The buttons.
    void RefreshClick();
    void AddClick();
    void ModifyClick();
    void DeleteClick();
    // "确定": writes into the target and hides; false (the window stays) when the target refused.
    bool OkClick();

    QPlainTextEdit* TextPad() const { return m_pad; }
    QCheckBox* AppendBox() const { return m_append; }
    QTableWidget* ClassGrid() const { return m_classes; }
    QTableWidget* TemplateGrid() const { return m_templates; }
    QString HeldGuid() const;

    // The examination the window was opened for (the one in hand then; empty when none was). A
    // record field takes its text only while that examination is still in hand; another coming
    // into hand (or the one in hand leaving) closes the window.
    void BindToExamination(const BoundStudy& exam);
    const BoundStudy& BoundExamination() const { return m_bound; }

Q_SIGNALS:
    // A text was written into the target field (the main window follows it: its save).
    void targetWritten(const QString& targetName);

protected:
    void showEvent(QShowEvent* e) override;

private:
    FieldTemplateKey key() const { return {ModFormExamType, ModFormField}; }
    std::optional<int> order();
    bool writeTarget(QString* refusal);
    void showClasses(const QStringList& classes);

    QSqlDatabase m_db;
    QTableWidget* m_classes;
    QTableWidget* m_templates;
    QComboBox* m_class;
    QLineEdit* m_order;
    QLineEdit* m_title;
    QLineEdit* m_guid;
    QPlainTextEdit* m_pad;
    QCheckBox* m_append;
    BoundStudy m_bound;
    QObject* m_binding = nullptr; // lives as long as the binding
};

// Opens (first time: creates) the program's field template window on one field of targetForm and
// shows it modeless; while it is visible, only the target, the text pad and the caption change.
struct FieldTemplateRequest {
    QWidget* targetForm = nullptr;
    QString targetName; // the control's objectName
    QString kind;       // how the control holds its text ("TRzDBEdit", ...)
    QString examType;
    QString field;      // the control's data field
    QString text;       // the field's current text, for the text pad
};
TMod_form* OpenFieldTemplates(const FieldTemplateRequest& request);
// The window, once it was opened; null before.
TMod_form* FieldTemplateWindow();
