// "部位及常用模板": browses the current examination type's templates of 模板 and sends one
// template's two texts to the end of the report memos. Created for each opening, shown modally.
#pragma once

#include <QDialog>
#include <QSqlDatabase>
#include <QString>
#include <functional>

class QPlainTextEdit;
class QTreeWidget;
class QTreeWidgetItem;

// The memo texts after sending: each memo gets a line break (CR LF) and the box's text, also when
// the memo or the box is empty.
struct PickedTemplateTexts {
    QString findings;
    QString diagnosis;
};
PickedTemplateTexts AppendPickedTemplate(const PickedTemplateTexts& memos, const PickedTemplateTexts& boxes);

class TInPutModForm : public QDialog {
    Q_OBJECT
public:
    // Writes the two texts into the report memos; false (the window stays open) when the record is
    // closed, after the window that owns the memos has said so.
    using SendTexts = std::function<bool(const QString& findings, const QString& diagnosis)>;

    TInPutModForm(QSqlDatabase modConnect, const QString& examType, SendTexts send, QWidget* parent = nullptr);

    void LoadTemplateLevel(int ParentId, QTreeWidgetItem* Node);
    void LoadSelectedChildren(int ParentId, QTreeWidgetItem* Node);
    // "发送模板&Q".
    void SendClick();

    QTreeWidget* TV() const { return m_tree; }
    QPlainTextEdit* FindingsBox() const { return m_findings; }
    QPlainTextEdit* DiagnosisBox() const { return m_diagnosis; }

private:
    void nodeClicked(QTreeWidgetItem* item);

    QSqlDatabase m_db;
    SendTexts m_send;
    QTreeWidget* m_tree;
    QPlainTextEdit* m_findings;
    QPlainTextEdit* m_diagnosis;
};
