// The full-size grid entry window "表格录入": one sheet on the whole screen showing either the
// basic-information table (mode 0) or the print table (mode 1) of the examination in hand, with
// the buttons that switch, save and print.
#pragma once

#include "reports/grid/gridforms.h"

#include <QDialog>
#include <functional>

class QPushButton;
namespace gridsheet {
class GridSheetWidget;
}

// What the window needs of the main window.
struct FullGridHost {
    std::function<QString()> folder;   // the examination folder (a native path); empty: none open
    std::function<QString()> examType; // CurrentExamType
    // True while the examination the window was opened for is still in hand; else false with the
    // refusal naming the patient. Unset: always true.
    std::function<bool(QString*)> stands;
    std::function<void()> refreshMainSheets;
    std::function<void()> printPreview;
};

class TFullGridForm : public QDialog {
    Q_OBJECT
public:
    TFullGridForm(FullGridHost host, QWidget* parent = nullptr);

    gridsheet::GridSheetWidget* CE = nullptr;
    QPushButton* sb_base = nullptr;
    QPushButton* sb_print = nullptr;
    QPushButton* sb_save = nullptr;
    QPushButton* SB_cePrint = nullptr;

    int mode() const { return property("Tag").toInt(); }

    // "基本信息" / "打印信息": the examination's table (else the type's template, else an empty sheet)
    // into the sheet; a table typed into since the window opened comes back as it was left, unsaved.
    // A table that cannot be read is shown and leaves the sheet and the mode as they were; false then.
    bool sb_baseClick();
    bool sb_printClick();
    // "保存": the table of the mode written (picture and XML), the main window's sheets brought up
    // to date, "保存成功!". False with the error shown; the window keeps the edits.
    bool sb_saveClick();
    // "打印": the save, then the window closes and the main window's print preview opens.
    void SB_cePrintClick();
    void FormShow();
    // A table typed into and not saved since.
    bool HasUnsavedTables() const;

    // Escape and the close box end here: with unsaved tables "表格已修改，是否保存?" (保存 / 不保存 /
    // 取消); 保存 writes each of them and closes only when all were written.
    void reject() override;
    // Closes without the question, the unsaved tables dropped: the examination the window was
    // opened for left the hand, and nothing can be written for it any more.
    void Dismiss();

protected:
    void showEvent(QShowEvent* event) override;

private:
    static int index(gridsheet::GridTable table) { return table == gridsheet::GridTable::Info ? 0 : 1; }
    bool showTable(gridsheet::GridTable table);
    bool loadTable(gridsheet::GridTable table, bool keepOnFailure);
    void setMode(int mode, bool colourBase);
    // Whether this window may write the examination's files now; false with the reason shown.
    bool maySave();
    bool saveTable(gridsheet::GridTable table, const gridsheet::GridSheet& sheet);
    bool saveUnsavedTables();

    FullGridHost m_host;
    // Per table: it could not be read when the window opened, and is not saved over.
    QString m_unreadable[2];
    bool m_busy = false;
    // Per table (0 basic information, 1 print): typed into since it was loaded or saved, and, for
    // the table not shown, its sheet as it was left.
    bool m_changed[2] = {false, false};
    gridsheet::GridSheet m_kept[2];
};
