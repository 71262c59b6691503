/*
 * Builds the designer's toolbars and turns each tool into an edit of the document, then brings the
 * window back in line with it. A structure or format tool passes a small function to edit(), which
 * runs it on a copy of the sheet through GridDocument::apply(). Typing in the widget goes the
 * other way: its edited signal hands the widget's sheet to commit(). Undo, redo, opening and
 * saving end in refresh() when they succeed, so the title, the two history tools and the shown
 * sheet follow m_doc.
 */
#include "reports/grid/griddesignerform.h"

#include "platform/seams.h"
#include "reports/grid/gridwidget.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileInfo>
#include <QTableView>
#include <QToolBar>

namespace gridsheet {

TGridDesignerForm::TGridDesignerForm(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("TGridDesignerForm"));
    m_sheet = new GridSheetWidget(this);
    m_sheet->setObjectName(QStringLiteral("GridSheet"));
    m_sheet->setDesignMode(true);
    setCentralWidget(m_sheet);
    resize(1000, 700);

    auto* file = addToolBar(QStringLiteral("文件"));
    auto* rows = addToolBar(QStringLiteral("行列"));
    // The format tools get a row of their own: on one row the three bars do not fit the window.
    addToolBarBreak();
    auto* look = addToolBar(QStringLiteral("格式"));
    file->addAction(addAction(QStringLiteral("保存"), "Act_Save", [this] { saveDocument(); }));
    // addAction() appends to m_actions, so last() is the action made just above; a shortcut has to
    // be set before the next action is added.
    m_actions.last()->setShortcut(QKeySequence::Save);
    file->addAction(addAction(QStringLiteral("撤销"), "Act_Undo", [this] {
        if (m_doc.undo())
            refresh();
    }));
    m_actions.last()->setShortcut(QKeySequence::Undo);
    file->addAction(addAction(QStringLiteral("重做"), "Act_Redo", [this] {
        if (m_doc.redo())
            refresh();
    }));
    m_actions.last()->setShortcut(QKeySequence::Redo);
    file->addAction(addAction(QStringLiteral("关闭"), "Act_Close", [this] { close(); }));

    // Rows and columns are added next to the selection: before it, or after its last one.
    rows->addAction(addAction(QStringLiteral("插入行"), "Act_InsertRow",
                              [this] { edit([](GridSheet& s, const QRect& a) { return s.insertRows(a.top()); }); }));
    rows->addAction(addAction(QStringLiteral("添加行"), "Act_AddRow", [this] {
        edit([](GridSheet& s, const QRect& a) { return s.insertRows(a.isValid() ? a.bottom() + 1 : s.rowCount()); });
    }));
    rows->addAction(addAction(QStringLiteral("删除行"), "Act_RemoveRow", [this] {
        edit([](GridSheet& s, const QRect& a) { return s.removeRows(a.top(), a.height()); });
    }));
    rows->addAction(addAction(QStringLiteral("插入列"), "Act_InsertColumn", [this] {
        edit([](GridSheet& s, const QRect& a) { return s.insertColumns(a.left()); });
    }));
    rows->addAction(addAction(QStringLiteral("添加列"), "Act_AddColumn", [this] {
        edit([](GridSheet& s, const QRect& a) { return s.insertColumns(a.isValid() ? a.right() + 1 : s.columnCount()); });
    }));
    rows->addAction(addAction(QStringLiteral("删除列"), "Act_RemoveColumn", [this] {
        edit([](GridSheet& s, const QRect& a) { return s.removeColumns(a.left(), a.width()); });
    }));
    rows->addSeparator();
    rows->addAction(addAction(QStringLiteral("合并"), "Act_Merge",
                              [this] { edit([](GridSheet& s, const QRect& a) { return s.merge(a); }); }));
    rows->addAction(addAction(QStringLiteral("拆分"), "Act_Split",
                              [this] { edit([](GridSheet& s, const QRect& a) { return s.split(a.top(), a.left()); }); }));
    rows->addAction(addAction(QStringLiteral("列宽"), "Act_ColumnWidth", [this] {
        const QRect a = m_sheet->selectedArea();
        int v = 0;
        if (a.isValid() && askNumber(QStringLiteral("列宽(磅):"), m_doc.sheet().columnWidth(a.left()), &v))
            edit([v](GridSheet& s, const QRect& a) {
                // right() is inclusive. One refused column makes the whole edit return false, and
                // apply() then drops its copy, so no column keeps a width set earlier in the loop.
                for (int c = a.left(); c <= a.right(); ++c)
                    if (!s.setColumnWidth(c, v))
                        return false;
                return true;
            });
    }));
    rows->addAction(addAction(QStringLiteral("行高"), "Act_RowHeight", [this] {
        const QRect a = m_sheet->selectedArea();
        int v = 0;
        if (a.isValid() && askNumber(QStringLiteral("行高(磅):"), m_doc.sheet().rowHeight(a.top()), &v))
            edit([v](GridSheet& s, const QRect& a) {
                for (int r = a.top(); r <= a.bottom(); ++r)
                    if (!s.setRowHeight(r, v))
                        return false;
                return true;
            });
    }));

    // The first selected cell supplies all four font values, change alters them, and the result
    // goes to the whole area. So toggling bold over a bold first cell and plain others asks for
    // bold off on all of them, and passes on the first cell's family and size as well. The tools
    // below capture this function by value because it is a local of the constructor and they run
    // after it ends.
    auto font = [this](const std::function<void(CellStyle&)>& change) {
        edit([change](GridSheet& s, const QRect& a) {
            CellStyle st = s.cell(a.top(), a.left()).style;
            change(st);
            return s.setFont(a, st.family, st.pointSize, st.bold, st.italic);
        });
    };
    look->addAction(addAction(QStringLiteral("字体"), "Act_FontFamily", [this, font] {
        const QRect a = m_sheet->selectedArea();
        if (!a.isValid())
            return;
        QString family = m_doc.sheet().cell(a.top(), a.left()).style.family;
        if (sd::prompts().input(this, QStringLiteral("字体"), QStringLiteral("字体名称(空为默认):"), family, false))
            font([family](CellStyle& st) { st.family = family.trimmed(); });
    }));
    look->addAction(addAction(QStringLiteral("字号"), "Act_FontSize", [this, font] {
        const QRect a = m_sheet->selectedArea();
        int v = 0;
        if (a.isValid() &&
            askNumber(QStringLiteral("字号(磅):"), int(m_doc.sheet().cell(a.top(), a.left()).style.pointSize), &v))
            font([v](CellStyle& st) { st.pointSize = v; });
    }));
    look->addAction(addAction(QStringLiteral("加粗"), "Act_Bold", [font] { font([](CellStyle& st) { st.bold = !st.bold; }); }));
    look->addAction(
        addAction(QStringLiteral("倾斜"), "Act_Italic", [font] { font([](CellStyle& st) { st.italic = !st.italic; }); }));
    look->addSeparator();
    auto align = [this](Qt::Alignment h) {
        edit([h](GridSheet& s, const QRect& a) {
            // Only the horizontal part changes: AlignTop with AlignLeft becomes AlignTop with
            // AlignRight under the right tool. The vertical part comes from the first cell and
            // falls back to the middle when no vertical bit is set.
            const Qt::Alignment v = s.cell(a.top(), a.left()).style.align & Qt::AlignVertical_Mask;
            return s.setAlignment(a, h | (v ? v : Qt::AlignVCenter));
        });
    };
    look->addAction(addAction(QStringLiteral("左对齐"), "Act_AlignLeft", [align] { align(Qt::AlignLeft); }));
    look->addAction(addAction(QStringLiteral("居中"), "Act_AlignCenter", [align] { align(Qt::AlignHCenter); }));
    look->addAction(addAction(QStringLiteral("右对齐"), "Act_AlignRight", [align] { align(Qt::AlignRight); }));
    look->addSeparator();
    look->addAction(addAction(QStringLiteral("加边框"), "Act_BordersOn",
                              [this] { edit([](GridSheet& s, const QRect& a) { return s.setBorders(a, true); }); }));
    look->addAction(addAction(QStringLiteral("去边框"), "Act_BordersOff",
                              [this] { edit([](GridSheet& s, const QRect& a) { return s.setBorders(a, false); }); }));
    look->addSeparator();
    look->addAction(addAction(QStringLiteral("锁定"), "Act_Lock",
                              [this] { edit([](GridSheet& s, const QRect& a) { return s.setLocked(a, true); }); }));
    look->addAction(addAction(QStringLiteral("解锁"), "Act_Unlock",
                              [this] { edit([](GridSheet& s, const QRect& a) { return s.setLocked(a, false); }); }));

    // Typing and header resizing change the widget's sheet; each change is one undoable edit.
    connect(m_sheet, &GridSheetWidget::edited, this, [this] {
        // The widget already holds the new sheet, so refresh() finds both sheets equal and does
        // not set it again; it only updates the title, the selection and the history tools.
        m_doc.commit(m_sheet->sheet());
        refresh();
    });
}

// Tools have to be made here, because action() finds only what is in m_actions. The form owns the
// action and is also the context of the connection, which ends with the form.
QAction* TGridDesignerForm::addAction(const QString& caption, const char* name, const std::function<void()>& run) {
    auto* a = new QAction(caption, this);
    a->setObjectName(QString::fromLatin1(name));
    connect(a, &QAction::triggered, this, run);
    m_actions.append(a);
    return a;
}

// The caption is the key, and an unknown one gives null. refresh() uses the results for undo and
// redo without a null test, so renaming those tools in the constructor means changing refresh()
// too.
QAction* TGridDesignerForm::action(const QString& caption) const {
    for (QAction* a : m_actions)
        if (a->text() == caption)
            return a;
    return nullptr;
}

bool TGridDesignerForm::openFile(const QString& file, QString* error) {
    if (!m_doc.open(file, error))
        return false;
    refresh();
    return true;
}

// op gets the selection as it was before the edit, and works on apply()'s copy rather than on the
// sheet shown. When it returns false the copy is dropped and the window is left alone.
void TGridDesignerForm::edit(const std::function<bool(GridSheet&, const QRect&)>& op) {
    const QRect area = m_sheet->selectedArea();
    if (!area.isValid() && m_doc.sheet().isEmpty())
        return;
    if (m_doc.apply([&](GridSheet& s) { return op(s, area); }))
        refresh();
}

void TGridDesignerForm::refresh() {
    // The selection is read before setSheet() replaces the sheet under it, and then cut to the new
    // size: with rows 6 to 9 selected and 8 rows left after an undo, rows 6 and 7 stay selected.
    const QRect area = m_sheet->selectedArea();
    if (m_sheet->sheet() != m_doc.sheet())
        m_sheet->setSheet(m_doc.sheet());
    m_sheet->selectArea(area.intersected(QRect(0, 0, m_doc.sheet().columnCount(), m_doc.sheet().rowCount())));
    action(QStringLiteral("撤销"))->setEnabled(m_doc.canUndo());
    action(QStringLiteral("重做"))->setEnabled(m_doc.canRedo());
    // The two-argument arg() fills both places in one pass, so a file name that itself contains %2
    // is left as it is.
    setWindowTitle(QStringLiteral("表格设计 - %1%2")
                       .arg(QFileInfo(m_doc.file()).fileName(), m_doc.modified() ? QStringLiteral(" *") : QString()));
}

// Cancelling gives false with no message, a bad number gives false with a warning. *value is
// written only on success, so callers must test the result first.
bool TGridDesignerForm::askNumber(const QString& prompt, int current, int* value) {
    QString text = QString::number(current);
    if (!sd::prompts().input(this, windowTitle(), prompt, text, false))
        return false;
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok || v < kMinExtent || v > kMaxExtent) {
        sd::ShowWarning(QStringLiteral("请输入%1到%2之间的整数").arg(kMinExtent).arg(kMaxExtent), windowTitle(), this);
        return false;
    }
    *value = v;
    return true;
}

bool TGridDesignerForm::saveDocument() {
    QString error;
    if (!m_doc.save(&error)) {
        sd::ShowError(error, windowTitle(), this);
        return false;
    }
    // The sheet is the same, but modified() is now false, so the title loses its star.
    refresh();
    return true;
}

void TGridDesignerForm::closeEvent(QCloseEvent* event) {
    if (m_doc.modified()) {
        const auto answer = sd::prompts().message(this, QMessageBox::Question, windowTitle(),
                                                  QStringLiteral("表格已修改，是否保存？"),
                                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                                  QMessageBox::Yes);
        // saveDocument() runs only for Yes, and a failed save keeps the window open with the edits
        // in it. No falls through to accept() without writing.
        if (answer == QMessageBox::Cancel || (answer == QMessageBox::Yes && !saveDocument())) {
            event->ignore();
            return;
        }
    }
    event->accept();
}

} // namespace gridsheet
