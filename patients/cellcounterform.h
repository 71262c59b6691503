// The keyboard tally "骨髓细包分析计数": one key per cell counted on a smear, counts and shares per
// smear. Made from the type table of cellcounter.h; made on first use and kept, so the counts
// survive closing and reopening.
#pragma once

#include "patients/cellcounter.h"

#include <QDialog>
#include <QHash>

class QLineEdit;
class QPainter;
class QRadioButton;
class QTableWidget;
class QVBoxLayout;

class TGuSuiXiBaoForm : public QDialog {
    Q_OBJECT
public:
    explicit TGuSuiXiBaoForm(QWidget* parent = nullptr);

    void FormShow();
    void Rb_spClick();
    void Rb_xpClick();
    // The key handler of every count field; true when the key was taken.
    bool eYslxb_xpKeyDown(QLineEdit* field, CounterKey key);
    // The change handler of every count field: it shows its count again.
    void eYslxb_xpChange(QLineEdit* field);
    // The handler of the two spare fields: the pressed key's code in a message.
    void edt_xpKeyDown(CounterKey key);
    // Paints a cell of the legend grid.
    void sgDrawCell(QPainter* painter, int col, int row, const QRect& rect);

    Smear CurrentSmear() const;
    const CellCounter& Counter() const { return m_counter; }
    // A count or percentage field by its name; nullptr when there is none.
    QLineEdit* Field(const QString& name) const;

    QRadioButton *Rb_sp = nullptr, *Rb_xp = nullptr;
    QLineEdit *edt_xp_cont = nullptr, *Edt_sp_cont = nullptr, *edt_xp = nullptr, *Edit5 = nullptr;
    QTableWidget* sg = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* e) override;

private:
    void showAll();
    void addInertControls(QVBoxLayout* side);

    CellCounter m_counter;
    QHash<QLineEdit*, QPair<int, Smear>> m_countFields;
    QHash<QString, QLineEdit*> m_fields;
};
