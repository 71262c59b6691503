// "检查项目", the body-part picker, and "修改检查部位", its editor of the fee table 脏器列表. Both
// are made on first use, shown modally and kept. The picker reads and hands on the main window's
// fields through its host; the type filter and the editor change site-wide data and need 设置.
#pragma once

#include "reports/templates/bodyparts.h"

#include <QDialog>
#include <QSqlDatabase>
#include <functional>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QTableWidget;

// What the picker needs of the main window.
struct BodyPartPickerHost {
    // The shown text of a record field by column (检查部位, HisItemId, hbSQDid).
    std::function<QString(const QString& column)> fieldText;
    // Puts the record into edit state (called only with the edit-allowed flag and the record open).
    std::function<void()> editRecord;
    std::function<bool()> recordOpen;
    // Files the picked items: ApplyPickedExamItems(hbSQDid, names, codes).
    std::function<void(const QString& hbSqdId, const QString& names, const QString& codes)> applyPicked;
    // ServerConfig by name.
    std::function<bool(const QString& name, QString& value)> readConfig;
    std::function<bool(const QString& name, const QString& value)> writeConfig;
    std::function<QString()> examType;
};

class TEdtJCBWForm : public QDialog {
    Q_OBJECT
public:
    TEdtJCBWForm(QSqlDatabase db, BodyPartPickerHost host, QWidget* parent = nullptr);

    void LoadBodyPartRows();
    void GridClick(int row);
    void AddClick();
    void ModifyClick();
    void DeleteClick();

    QTableWidget* Grid() const { return m_grid; }
    QLineEdit* NameBox() const { return m_name; }
    QLineEdit* FeeBox() const { return m_fee; }
    QLineEdit* CodeBox() const { return m_code; }
    QLineEdit* OrderBox() const { return m_order; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    BodyPartInput input() const;
    int currentId() const;

    QSqlDatabase m_db;
    BodyPartPickerHost m_host;
    QList<BodyPartRecord> m_rows;
    QTableWidget* m_grid;
    QLineEdit* m_name;
    QLineEdit* m_fee;
    QLineEdit* m_code;
    QLineEdit* m_order;
};

class TJCBWForm : public QDialog {
    Q_OBJECT
public:
    TJCBWForm(QSqlDatabase db, BodyPartPickerHost host, QWidget* parent = nullptr);

    void LoadBodyParts();
    void CheckPartsByName(const QString& Names);
    // "重选": every item unchecked, both boxes recomputed (empty).
    void ResetClick();
    // The boxes from the checked items, in list order.
    void RecomputeBoxes();
    void OkClick();
    // "过滤检查类型" clicked: the filter follows the box and is stored site-wide (needs 设置).
    void FilterClick(bool checked);
    // "修改检查部位": the editor (needs 设置).
    void EditBodyParts();

    QListWidget* List() const { return m_list; }
    QLineEdit* NamesBox() const { return m_names; }
    QLineEdit* CodesBox() const { return m_codes; }
    QCheckBox* FilterBox() const { return m_filter; }
    TEdtJCBWForm* Editor() const { return m_editor; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    QSqlDatabase m_db;
    BodyPartPickerHost m_host;
    QListWidget* m_list;
    QLineEdit* m_names;
    QLineEdit* m_codes;
    QCheckBox* m_filter;
    TEdtJCBWForm* m_editor = nullptr;
    bool m_filling = false;
};
