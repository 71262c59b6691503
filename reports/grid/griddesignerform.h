// The grid designer: one template file in the grid sheet's design mode, with the edits of its
// structure and look, undo and redo, and the save. Leaving with unsaved changes asks first.
#pragma once

#include "reports/grid/griddocument.h"

#include <QMainWindow>

class QAction;

namespace gridsheet {

class GridSheetWidget;

class TGridDesignerForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TGridDesignerForm(QWidget* parent = nullptr);

    // Opens file (a new template when it does not exist); false with *error for an unreadable file.
    bool openFile(const QString& file, QString* error = nullptr);
    const GridDocument& document() const { return m_doc; }
    GridSheetWidget* sheetWidget() const { return m_sheet; }
    // The designer's actions by their captions ("添加行", "合并", "撤销", "保存", ...).
    QAction* action(const QString& caption) const;

    bool saveDocument();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QAction* addAction(const QString& caption, const char* name, const std::function<void()>& run);
    // Runs an edit on the selected area; the sheet shown follows the document.
    void edit(const std::function<bool(GridSheet&, const QRect&)>& op);
    void refresh();
    bool askNumber(const QString& prompt, int current, int* value);

    GridDocument m_doc;
    GridSheetWidget* m_sheet;
    QList<QAction*> m_actions;
};

} // namespace gridsheet
