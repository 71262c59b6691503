/*
 * Builds the counting dialog and routes its keys. The form watches the count fields through
 * eventFilter: a key press there goes to m_counter under the smear chosen by the radio buttons,
 * and showAll then writes counts, percentages and totals back. The numbers live in m_counter
 * alone, and a count field whose text differs is put back at once. m_fields finds a table field by
 * name, while m_countFields maps a count field to its type index and smear; the constructor fills
 * both before its closing showAll.
 */
#include "patients/cellcounterform.h"

#include "core/screenfit.h"
#include "platform/seams.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// One colour for each legend row from 1 to 10, indexed by row - 1; the row limits in
// LegendDelegate and sgDrawCell must match this length.
const QColor kSwatches[] = {Qt::red,  Qt::green, Qt::blue,          Qt::yellow,          Qt::magenta,
                            Qt::cyan, Qt::black, QColor(128, 0, 0), QColor(0, 128, 128), QColor(0, 0, 128)};

class LegendDelegate : public QStyledItemDelegate {
public:
    // The form is not owned. The delegate is a child of sg, which sits in the form, so the pointer
    // stays good while cells are painted.
    LegendDelegate(TGuSuiXiBaoForm* form, QObject* parent) : QStyledItemDelegate(parent), m_form(form) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (index.column() == 0 && index.row() >= 1 && index.row() <= 10) {
            m_form->sgDrawCell(p, index.column(), index.row(), option.rect);
            return;
        }
        QStyledItemDelegate::paint(p, option, index);
    }

private:
    TGuSuiXiBaoForm* m_form;
};

CounterKey keyOf(const QKeyEvent* e) {
    // Only the keypad modifier is kept, so S counts the same with or without Shift, while keypad 4
    // and main-row 4 stay different keys.
    return {e->key(), e->modifiers().testFlag(Qt::KeypadModifier)};
}

} // namespace

TGuSuiXiBaoForm::TGuSuiXiBaoForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("GuSuiXiBaoForm"));
    setWindowTitle(QStringLiteral("骨髓细包分析计数"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    auto* outer = new QVBoxLayout(this);
    auto* root = new QHBoxLayout;
    outer->addLayout(root, 1);

    // The types, one line each: name, 血片 数量 and 百分比, 髓片 数量 and 百分比.
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    auto* table = new QWidget;
    auto* g = new QGridLayout(table);
    g->setVerticalSpacing(1);
    g->addWidget(new QLabel(QStringLiteral("血片")), 0, 1, 1, 2, Qt::AlignCenter);
    g->addWidget(new QLabel(QStringLiteral("髓片")), 0, 3, 1, 2, Qt::AlignCenter);
    const QStringList heads = {QStringLiteral("数量"), QStringLiteral("百分比")};
    for (int c = 0; c < 4; ++c)
        g->addWidget(new QLabel(heads.at(c % 2)), 1, c + 1, Qt::AlignCenter);
    const std::vector<CellType>& types = CellTypes();
    for (int i = 0; i < int(types.size()); ++i) {
        const CellType& t = types[size_t(i)];
        const int row = i + 2;
        auto* name = new QLabel(t.name);
        g->addWidget(name, row, 0);
        // Adds one field, unless the table gives it no name, as for the percentages of types
        // without keys. Count fields are registered and filtered; percentage fields are read-only
        // and take no focus, so keys cannot land there.
        auto add = [&](const QString& objectName, int col, bool count, Smear smear) {
            if (objectName.isEmpty())
                return;
            auto* e = new QLineEdit;
            e->setObjectName(objectName);
            e->setAccessibleName(t.name +
                                 (smear == Smear::Blood ? QStringLiteral(" 血片") : QStringLiteral(" 髓片")) +
                                 (count ? QStringLiteral("数量") : QStringLiteral("百分比")));
            e->setFixedWidth(70);
            e->setAlignment(Qt::AlignRight);
            m_fields.insert(objectName, e);
            g->addWidget(e, row, col);
            if (count) {
                m_countFields.insert(e, {i, smear});
                e->installEventFilter(this);
                connect(e, &QLineEdit::textChanged, this, [this, e] { eYslxb_xpChange(e); });
            } else {
                e->setReadOnly(true);
                e->setFocusPolicy(Qt::NoFocus);
            }
        };
        add(t.bloodField, 1, true, Smear::Blood);
        add(t.bloodPercentField, 2, false, Smear::Blood);
        add(t.marrowField, 3, true, Smear::Marrow);
        add(t.marrowPercentField, 4, false, Smear::Marrow);
    }
    // The first unused row, 42 for forty types, and the unused column 5 take the spare space, so
    // the fields stay packed at the top left.
    g->setRowStretch(int(types.size()) + 2, 1);
    g->setColumnStretch(5, 1);
    scroll->setWidget(table);
    root->addWidget(scroll, 3);

    // The side column scrolls where the screen is too low for it.
    auto* sidePanel = new QWidget;
    sidePanel->setObjectName(QStringLiteral("SidePanel"));
    auto* side = new QVBoxLayout(sidePanel);
    side->setContentsMargins(0, 0, 0, 0);
    auto* modes = new QGroupBox(QStringLiteral("操作选择"));
    modes->setObjectName(QStringLiteral("GroupMode"));
    auto* mv = new QVBoxLayout(modes);
    // The radio names run against the field names: Rb_sp selects blood, whose fields carry xp, and
    // Rb_xp selects marrow, whose fields carry sp. Go by the captions and CurrentSmear.
    Rb_sp = new QRadioButton(QStringLiteral("血片计数"));
    Rb_sp->setObjectName(QStringLiteral("Rb_sp"));
    Rb_sp->setChecked(true);
    Rb_xp = new QRadioButton(QStringLiteral("髓片计数"));
    Rb_xp->setObjectName(QStringLiteral("Rb_xp"));
    mv->addWidget(Rb_sp);
    mv->addWidget(Rb_xp);
    side->addWidget(modes);
    connect(Rb_sp, &QRadioButton::clicked, this, &TGuSuiXiBaoForm::Rb_spClick);
    connect(Rb_xp, &QRadioButton::clicked, this, &TGuSuiXiBaoForm::Rb_xpClick);

    auto* totals = new QGroupBox(QStringLiteral("细胞总数"));
    totals->setObjectName(QStringLiteral("GroupTotals"));
    auto* tg = new QGridLayout(totals);
    auto total = [&](const char* caption, const char* name, int row) {
        tg->addWidget(new QLabel(QString::fromUtf8(caption)), row, 0);
        auto* e = new QLineEdit;
        e->setObjectName(QString::fromUtf8(name));
        e->setAccessibleName(QString::fromUtf8(caption) + QStringLiteral("总数"));
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
        tg->addWidget(e, row, 1);
        return e;
    };
    edt_xp_cont = total("血片", "edt_xp_cont", 0);
    Edt_sp_cont = total("髓片", "Edt_sp_cont", 1);
    side->addWidget(totals);

    // Row 0 takes the headings and rows 1 to 10 the cell groups; column 0 is the swatch and column
    // 1 the name. The texts are set in FormShow.
    sg = new QTableWidget(11, 6);
    sg->setObjectName(QStringLiteral("sg"));
    sg->horizontalHeader()->hide();
    sg->verticalHeader()->hide();
    sg->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sg->setFocusPolicy(Qt::NoFocus);
    sg->setItemDelegate(new LegendDelegate(this, sg));
    for (int r = 0; r < 11; ++r)
        sg->setRowHeight(r, 24);
    // The legend shows all its rows at once: no scroll bar hides the lower ones.
    sg->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sg->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sg->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    // Eleven rows of 24 pixels plus the frame: 264 + 2 = 266 for a frame width of 1. Row count and
    // height must change together with the loop above.
    sg->setFixedHeight(11 * 24 + 2 * sg->frameWidth());
    side->addWidget(sg);

    auto* spare = new QHBoxLayout;
    spare->addWidget(new QLabel(QStringLiteral("键值:")));
    edt_xp = new QLineEdit;
    edt_xp->setObjectName(QStringLiteral("edt_xp"));
    Edit5 = new QLineEdit;
    Edit5->setObjectName(QStringLiteral("Edit5"));
    // These two stay out of m_countFields; eventFilter knows them by pointer and shows a key's
    // code instead of counting it.
    for (QLineEdit* e : {edt_xp, Edit5}) {
        e->installEventFilter(this);
        spare->addWidget(e);
    }
    side->addLayout(spare);
    addInertControls(side);
    side->addStretch(1);
    root->addWidget(new ScrollWhenSmall(sidePanel), 2);

    // Opened maximised, the counter has no frame of its own to close it by where no window
    // manager draws one. The button takes no focus: the count field keeps the keys.
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("关闭"));
    close->setObjectName(QStringLiteral("Btn_Close"));
    close->setFocusPolicy(Qt::NoFocus);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    bottom->addWidget(close);
    outer->addLayout(bottom);
    // Comes last because it writes to the table fields and both totals, which must exist by now. A
    // new counter shows blank counts and totals of 0.
    showAll();
}

// Controls that stand on the form for their captions alone: nothing reads them and their buttons do
// nothing. The buttons take no focus, so the count field keeps the keys.
void TGuSuiXiBaoForm::addInertControls(QVBoxLayout* side) {
    // Unlike the buttons, these fields can take the focus and accept typing. They carry no event
    // filter, so keys pressed in them are not counted.
    auto edit = [](const char* name, const QString& text = QString()) {
        auto* e = new QLineEdit(text);
        e->setObjectName(QString::fromUtf8(name));
        e->setFixedWidth(70);
        return e;
    };
    auto button = [](const char* caption, const char* name) {
        auto* b = new QPushButton(QString::fromUtf8(caption));
        b->setObjectName(QString::fromUtf8(name));
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };

    auto* limits = new QGroupBox(QStringLiteral("计数上限"));
    limits->setObjectName(QStringLiteral("GroupMax"));
    auto* lg = new QGridLayout(limits);
    lg->addWidget(new QLabel(QStringLiteral("髓片max")), 0, 0);
    // The 200 is display text only: counting does not stop there.
    lg->addWidget(edit("edt_sp_max", QStringLiteral("200")), 0, 1);
    lg->addWidget(new QLabel(QStringLiteral("血片max")), 1, 0);
    lg->addWidget(edit("edt_xp_max", QStringLiteral("200")), 1, 1);
    lg->addWidget(button("确定", "Btn_MaxOk"), 0, 2, 2, 1);
    side->addWidget(limits);

    auto* row = new QHBoxLayout;
    row->addWidget(button("归零", "Btn_Zero"));
    auto* automatic = new QCheckBox(QStringLiteral("自动计数"));
    automatic->setObjectName(QStringLiteral("Chk_AutoCount"));
    automatic->setFocusPolicy(Qt::NoFocus);
    row->addWidget(automatic);
    row->addStretch(1);
    side->addLayout(row);

    auto* keys = new QGroupBox(QStringLiteral("虚拟功能键"));
    keys->setObjectName(QStringLiteral("GroupFKeys"));
    auto* kg = new QGridLayout(keys);
    // Two rows of six: i = 7 gives F8 in row 1, column 1. The button helper copies both strings,
    // so the temporary name may end with the statement.
    for (int i = 0; i < 12; ++i) {
        const QByteArray caption = "F" + QByteArray::number(i + 1);
        kg->addWidget(button(caption.constData(), ("Btn_" + caption).constData()), i / 6, i % 6);
    }
    side->addWidget(keys);

    auto ratio = [&](const char* caption, const char* marrowName, const char* bloodName) {
        auto* box = new QGroupBox(QString::fromUtf8(caption));
        auto* h = new QHBoxLayout(box);
        h->addWidget(new QLabel(QStringLiteral("髓片")));
        h->addWidget(edit(marrowName));
        h->addWidget(new QLabel(QStringLiteral("血片")));
        h->addWidget(edit(bloodName));
        h->addStretch(1);
        return box;
    };
    auto* ratios = new QHBoxLayout;
    ratios->addWidget(ratio("粒红比", "edt_LHB_sp", "edt_LHB_xp"));
    ratios->addWidget(ratio("非红比", "edt_FHB_sp", "edt_FHB_xp"));
    side->addLayout(ratios);

    auto* stains = new QGridLayout;
    const char* const fields[][2] = {{"NAP积分值", "edt_NAP"},     {"POX", "edt_POX"},
                                     {"NAP阳性率", "edt_NAPRate"}, {"细胞内铁", "edt_InIron"},
                                     {"细胞外铁", "edt_OutIron"},  {"PAS", "edt_PAS"},
                                     {"NAE", "edt_NAE"},           {"NAE-Naf:", "edt_NAENaf"}};
    // Two pairs of label and field to a row: i = 5, PAS, gets its label at row 2, column 2 and its
    // field at column 3.
    for (int i = 0; i < 8; ++i) {
        stains->addWidget(new QLabel(QString::fromUtf8(fields[i][0])), i / 2, (i % 2) * 2);
        stains->addWidget(edit(fields[i][1]), i / 2, (i % 2) * 2 + 1);
    }
    side->addLayout(stains);
}

// Runs on every show, not only the first. The counter is not reset, so hiding the dialog and
// showing it again keeps the counts.
void TGuSuiXiBaoForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    FormShow();
}

void TGuSuiXiBaoForm::FormShow() {
    const QStringList names = {
        QStringLiteral("类别"),     QStringLiteral("血细胞"),   QStringLiteral("粒细胞"),
        QStringLiteral("浆细胞"),   QStringLiteral("红细胞"),   QStringLiteral("单核细胞"),
        QStringLiteral("组织嗜碱"), QStringLiteral("不明细胞"), QStringLiteral("网状细胞"),
        QStringLiteral("淋巴细胞"), QStringLiteral("巨核细胞")};
    const QStringList heads = {QStringLiteral("髓片数目"), QStringLiteral("髓片比例"),
                               QStringLiteral("血片数目"), QStringLiteral("血片比例")};
    for (int r = 0; r < 11; ++r) {
        auto* item = new QTableWidgetItem(names.at(r));
        // setItem deletes the item it replaces, so filling the grid again on each show leaks
        // nothing.
        sg->setItem(r, 1, item);
    }
    for (int c = 0; c < 4; ++c)
        sg->setItem(0, c + 2, new QTableWidgetItem(heads.at(c)));
    sg->setColumnWidth(0, 15);
    for (int c = 1; c < 6; ++c)
        sg->setColumnWidth(c, 70);
    if (Rb_xp->isChecked())
        Rb_xpClick();
    else
        Rb_spClick();
}

Smear TGuSuiXiBaoForm::CurrentSmear() const {
    return Rb_xp->isChecked() ? Smear::Marrow : Smear::Blood;
}

QLineEdit* TGuSuiXiBaoForm::Field(const QString& name) const {
    return m_fields.value(name, nullptr);
}

// The radio button can take the focus when clicked, but keys count only in a count field, so the
// focus goes back to the first one of this smear.
void TGuSuiXiBaoForm::Rb_spClick() {
    if (QLineEdit* e = Field(QStringLiteral("eYslxb_xp")))
        e->setFocus();
}

void TGuSuiXiBaoForm::Rb_xpClick() {
    if (QLineEdit* e = Field(QStringLiteral("eYslxb_sp")))
        e->setFocus();
}

// A counted press changes the smear's total and with it every share of that total, so everything
// is rewritten: from counts 1 and 1, one more press turns 50.00 and 50.00 into 66.67 and 33.33.
void TGuSuiXiBaoForm::showAll() {
    const std::vector<CellType>& types = CellTypes();
    for (auto it = m_countFields.cbegin(); it != m_countFields.cend(); ++it)
        eYslxb_xpChange(it.key());
    for (int i = 0; i < int(types.size()); ++i) {
        const CellType& t = types[size_t(i)];
        // Types without keys have an empty percentage name, which was never put into m_fields, so
        // Field returns null for them.
        if (QLineEdit* e = Field(t.bloodPercentField))
            e->setText(m_counter.PercentText(i, Smear::Blood));
        if (QLineEdit* e = Field(t.marrowPercentField))
            e->setText(m_counter.PercentText(i, Smear::Marrow));
    }
    edt_xp_cont->setText(m_counter.TotalText(Smear::Blood));
    Edt_sp_cont->setText(m_counter.TotalText(Smear::Marrow));
}

// The smear comes from the radio buttons, not from the field holding the focus: S pressed in a
// marrow field counts as blood while 血片计数 is chosen. True is returned even for a key that counts
// nothing; otherwise the line edit would insert its character.
bool TGuSuiXiBaoForm::eYslxb_xpKeyDown(QLineEdit* field, CounterKey key) {
    Q_UNUSED(field);
    m_counter.Press(CurrentSmear(), key);
    showAll();
    return true;
}

void TGuSuiXiBaoForm::eYslxb_xpChange(QLineEdit* field) {
    const auto it = m_countFields.constFind(field);
    if (it == m_countFields.cend())
        return;
    const QString shown = m_counter.CountText(it->first, it->second);
    // setText emits textChanged, which calls this method again; the comparison ends that second
    // call. The same path undoes text that arrives without a key press, such as a paste from the
    // context menu.
    if (field->text() != shown)
        field->setText(shown);
}

void TGuSuiXiBaoForm::edt_xpKeyDown(CounterKey key) {
    // Shows the code without counting: 115 for F4, 100 for keypad 4, 68 for D.
    sd::ShowMessage(QString::number(KeyCodeOf(key)), this);
}

void TGuSuiXiBaoForm::sgDrawCell(QPainter* painter, int col, int row, const QRect& rect) {
    if (col != 0 || row < 1 || row > 10)
        return;
    painter->fillRect(rect, kSwatches[row - 1]);
    // FormShow sets no items in column 0, so a null item is the normal case here.
    const QTableWidgetItem* item = sg->item(row, col);
    if (item && !item->text().isEmpty())
        painter->drawText(rect.topLeft() - QPoint(2, 2), item->text());
}

bool TGuSuiXiBaoForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto* k = static_cast<QKeyEvent*>(event);
    // Moving between the fields and closing keep working; every other key is a cell or nothing.
    if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab || k->key() == Qt::Key_Escape)
        return false;
    auto* field = qobject_cast<QLineEdit*>(watched);
    if (field && (field == edt_xp || field == Edit5)) {
        edt_xpKeyDown(keyOf(k));
        return true;
    }
    if (field && m_countFields.contains(field))
        return eYslxb_xpKeyDown(field, keyOf(k));
    return QDialog::eventFilter(watched, event);
}
