// The main window's record search: the conditions, the hits with their configured columns, sorting
// by a column title, and opening a hit for work.
#include "shell/mainwindow/mainform.h"

#include "core/daylog.h"
#include "core/db/schema.h"
#include "core/dm.h"
#include "core/examinhand.h"
#include "core/mainvalues.h"
#include "core/pubconfig.h"
#include "core/registrationhost.h"
#include "core/rights.h"
#include "core/workstation.h"
#include "patients/daylist.h"
#include "patients/recordsearch.h"
#include "platform/seams.h"
#include "patients/rowcopymodel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <algorithm>

// The hits as read, with the configured titles and widths; sorted in memory.
class RecordSearchModel : public TitledRowCopyModel {
public:
    using TitledRowCopyModel::TitledRowCopyModel;

    // Copies the rows of the set and lays the configured columns over them, all inside one model
    // reset so that the view drops its old indexes and reads everything anew. Configured columns
    // are matched by field name, not by position, so their order may differ from that of the
    // query.
    void load(RecordSet& set, const QList<TFieldsExt>& columns) {
        beginResetModel();
        copyTitledRows(set);
        // Sized only after copyTitledRows, because m_fields must already describe the new set. A
        // field without a configured entry keeps width 0, which RunRecordSearch takes as "leave
        // the column as it is".
        m_widths = QList<int>(m_fields.size(), 0);
        for (const TFieldsExt& c : columns)
            if (const int i = fieldIndex(c.fieldName); i >= 0) {
                // An entry without an alias shows the plain field name. An entry whose field is
                // not in the result was already passed over by the index test.
                m_titles[i] = c.alias.isEmpty() ? m_fields[i] : c.alias;
                m_widths[i] = c.displayWidth;
            }
        endResetModel();
    }

    // Looked up by name on each call, since the configured columns decide whether the field is
    // there and where. A negative result means the hits carry no print state; paint() tests for
    // that.
    int reportStateColumn() const { return fieldIndex(QStringLiteral("reportstate")); }
    // Counted in characters, not pixels. value() gives 0 for a column outside the list, so asking
    // before the first load is harmless.
    int width(int column) const { return m_widths.value(column); }
    // Null and 0 count as not printed, and so does text that is no number, since toInt() gives 0
    // for it. Any other number, for example 1 or -1, counts as printed. The cell text and the row
    // colour both go through here, so they cannot disagree.
    static bool printed(const QVariant& v) { return !v.isNull() && v.toInt() != 0; }

protected:
    // Replaces the stored number of the print state by words; the other columns keep the text of
    // the base model.
    QVariant cellText(int column, const QVariant& v) const override {
        if (column == reportStateColumn())
            return printed(v) ? QStringLiteral("已打印") : QStringLiteral("未打印");
        return RowCopyModel::cellText(column, v);
    }

private:
    QList<int> m_widths;
};

namespace {

// Rows not yet printed light green with navy text, printed ones white, the selected row red.
class RecordSearchDelegate : public QStyledItemDelegate {
public:
    RecordSearchDelegate(RecordSearchModel* model, QObject* parent)
        : QStyledItemDelegate(parent), m_model(model) {}

    // Draws the cell completely itself: ground, then text, with no call to the base class. Only
    // when the hits have no reportstate column does the standard painting take over. The state is
    // read from the row, not from the cell, so every cell of a row gets the same colour.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        try {
            const int state = m_model->reportStateColumn();
            if (state < 0) {
                QStyledItemDelegate::paint(p, option, index);
                return;
            }
            // Uses the stored value through value(), because the displayed text of this column has
            // already been turned into words by cellText().
            const bool printed =
                RecordSearchModel::printed(m_model->value(index.row(), QStringLiteral("reportstate")));
            QColor ground = printed ? QColor(Qt::white) : QColor(197, 237, 206);
            QColor text = printed ? QColor(Qt::black) : QColor(0, 0, 128);
            // Comes after the choice by print state so that the selection wins: a selected row is
            // red with white text whether printed or not.
            if (option.state & QStyle::State_Selected) {
                ground = Qt::red;
                text = Qt::white;
            }
            // The pen set below must not leak into the next cell, so the painter state is saved
            // here and restored after the text.
            p->save();
            p->fillRect(option.rect, ground);
            p->setPen(text);
            p->drawText(option.rect.adjusted(2, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft,
                        index.data().toString());
            p->restore();
        } catch (const std::exception& e) {
            // An exception must not travel on into Qt's paint handling, so it ends here in the day
            // log and only this cell stays undrawn.
            DayLogWrite(QStringLiteral("执行DBG_PRS检查记录列表重绘出错:") + QString::fromUtf8(e.what()));
        }
    }

private:
    RecordSearchModel* m_model;
};

// Finds a form control by its object name. The callers in this file use the result without testing
// it, so a control renamed or retyped in the form has to be changed here as well.
template <class T> T* control(const QObject* root, const char* name) {
    return root->findChild<T*>(QString::fromUtf8(name));
}

void fillList(QComboBox* box, const QStringList& items) {
    box->clear();
    box->addItems(items);
}

// Selects the matching entry if there is one. Otherwise the text goes into the edit field, which
// keeps a typed search value that is in no list; on a box that is not editable Qt ignores
// setEditText, and the selection stays as it was.
void setText(QComboBox* box, const QString& text) {
    const int i = box->findText(text);
    if (i >= 0)
        box->setCurrentIndex(i);
    else
        box->setEditText(text);
}

// Holds a busy flag for the length of a scope. If the flag was false, entered is true and the
// destructor clears the flag on every way out, including exceptions. If it was already true,
// entered is false and the destructor leaves it set, because it belongs to the outer call. The
// caller must test entered itself.
struct Guard {
    bool& busy;
    bool entered;
    // entered is taken from the flag before the body sets it; setting the flag first would make
    // every entry look nested.
    explicit Guard(bool& b) : busy(b), entered(!b) { busy = true; }
    ~Guard() {
        if (entered)
            busy = false;
    }
};

} // namespace

// Creates the model and delegate, connects the controls and fills the fixed lists. It has to run
// before LoadRecordSearchSettings, which selects entries in these lists, and before any search,
// which loads m_recordSearch.
void Tmainform::wireRecordSearch() {
    auto* grid = control<QTableView>(this, "DBG_PRS");
    m_recordSearch = new RecordSearchModel(this);
    grid->setModel(m_recordSearch);
    grid->setItemDelegate(new RecordSearchDelegate(m_recordSearch, grid));
    grid->horizontalHeader()->setSectionsClickable(true);
    connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, this, &Tmainform::DBG_PRSTitleClick);
    connect(grid, &QTableView::doubleClicked, this, [this] { DBG_PRSDblClick(); });
    connect(control<QPushButton>(this, "bt_prs_Select"), &QPushButton::clicked, this,
            &Tmainform::bt_prs_SelectClick);
    // textActivated reports only a choice by the user. Code that sets the box, such as
    // LoadRecordSearchSettings, must call Cbx_TodayYeastayChange itself.
    connect(control<QComboBox>(this, "Cbx_TodayYeastay"), &QComboBox::textActivated, this,
            [this] { Cbx_TodayYeastayChange(); });
    fillList(control<QComboBox>(this, "Cbx_Prs_TimeType"),
             {QStringLiteral("检查日期"), QStringLiteral("最后修改时间"), QStringLiteral("不限")});
    fillList(control<QComboBox>(this, "Cbx_TodayYeastay"), {QStringLiteral("当天"), QStringLiteral("三天"),
                                                            QStringLiteral("一周"), QStringLiteral("一月")});
    for (const char* name : {"Cbx_Prs_KeyName", "Cbx_Prs_KeyName1"})
        fillList(control<QComboBox>(this, name), RecordSearchKeyColumns());
    for (const char* name : {"Cbx_prs_TiaoJian", "Cbx_prs_TiaoJian1"})
        fillList(control<QComboBox>(this, name), RecordSearchOperators());
}

// Puts defaults into the controls first and then the remembered conditions over them. The dates
// are not taken from the settings: they start as the last three days, for example 7 to 10 March on
// 10 March, and the closing call replaces them when the remembered period yields a range.
void Tmainform::LoadRecordSearchSettings() {
    auto* type = control<QComboBox>(this, "cbx_prs_ExamType");
    QStringList types = stationValues().PermittedExamTypes;
    // Added only when missing, so the entry for "no restriction" does not appear twice.
    if (!types.contains(QStringLiteral("不限")))
        types << QStringLiteral("不限");
    fillList(type, types);
    setText(type, examTypeValues().CurrentExamType);
    const QDate today = sd::Now().date();
    control<QDateEdit>(this, "DP_Prs_Start")->setDate(today.addDays(-3));
    control<QDateEdit>(this, "DP_Prs_End")->setDate(today);

    const RecordSearchSettings s = ReadRecordSearchSettings(GlobalConfig(), examTypeValues().CurrentExamType);
    setText(type, s.examType);
    setText(control<QComboBox>(this, "Cbx_Prs_TimeType"), s.timeType);
    setText(control<QComboBox>(this, "Cbx_TodayYeastay"), s.period);
    control<QCheckBox>(this, "Check_Prs_KeyName")->setChecked(s.first.used);
    setText(control<QComboBox>(this, "Cbx_Prs_KeyName"), s.first.column);
    setText(control<QComboBox>(this, "Cbx_prs_TiaoJian"), s.first.op);
    setText(control<QComboBox>(this, "cbx_prs_KeyValue"), s.first.value);
    control<QCheckBox>(this, "Check_Prs_KeyName1")->setChecked(s.second.used);
    setText(control<QComboBox>(this, "Cbx_Prs_KeyName1"), s.second.column);
    setText(control<QComboBox>(this, "Cbx_prs_TiaoJian1"), s.second.op);
    setText(control<QComboBox>(this, "cbx_prs_KeyValue1"), s.second.value);
    Cbx_TodayYeastayChange();
}

namespace {
// Reads the conditions from the controls, the reverse of LoadRecordSearchSettings. A condition set
// added to one of the two must be added to the other, or it will not be remembered. The dates are
// left out; RunRecordSearch reads them separately.
RecordSearchSettings shownSettings(const Tmainform* f) {
    RecordSearchSettings s;
    s.examType = control<QComboBox>(f, "cbx_prs_ExamType")->currentText();
    s.timeType = control<QComboBox>(f, "Cbx_Prs_TimeType")->currentText();
    s.period = control<QComboBox>(f, "Cbx_TodayYeastay")->currentText();
    s.first = {control<QCheckBox>(f, "Check_Prs_KeyName")->isChecked(),
               control<QComboBox>(f, "Cbx_Prs_KeyName")->currentText(),
               control<QComboBox>(f, "Cbx_prs_TiaoJian")->currentText(),
               control<QComboBox>(f, "cbx_prs_KeyValue")->currentText()};
    s.second = {control<QCheckBox>(f, "Check_Prs_KeyName1")->isChecked(),
                control<QComboBox>(f, "Cbx_Prs_KeyName1")->currentText(),
                control<QComboBox>(f, "Cbx_prs_TiaoJian1")->currentText(),
                control<QComboBox>(f, "cbx_prs_KeyValue1")->currentText()};
    return s;
}
} // namespace

void Tmainform::SaveRecordSearchSettings() {
    try {
        WriteRecordSearchSettings(GlobalConfig(), shownSettings(this));
    } catch (const ConfigWriteError& e) {
        // The search runs all the same; the conditions are only not remembered.
        DayLogWrite(QStringLiteral("检查记录查询条件无法保存: ") + QString::fromUtf8(e.what()));
    }
}

// Turns the chosen period into the two dates. When the text yields no period, the dates and the
// remembered range both stay unchanged, so dates set by hand survive.
void Tmainform::Cbx_TodayYeastayChange() {
    QDate from, to;
    // One reading of the clock serves both the range and the day stored with it, so they match
    // even if midnight passes in between.
    const QDateTime now = sd::Now();
    if (!RecordSearchPeriod(control<QComboBox>(this, "Cbx_TodayYeastay")->currentText(), now, &from, &to))
        return;
    control<QDateEdit>(this, "DP_Prs_Start")->setDate(from);
    control<QDateEdit>(this, "DP_Prs_End")->setDate(to);
    m_searchRange.Set(now.date(), from, to);
}

void Tmainform::RenewSearchPeriod() {
    // A period chosen before midnight is the period of the new day.
    if (m_searchRange.Stale(sd::Now().date(), control<QDateEdit>(this, "DP_Prs_Start")->date(),
                            control<QDateEdit>(this, "DP_Prs_End")->date()))
        Cbx_TodayYeastayChange();
}

void Tmainform::bt_prs_SelectClick() {
    RunRecordSearch();
}

namespace {
// The column configuration of the latest read, shared between ReadRecordSearchColumns, which
// replaces it, and RunRecordSearch, which hands it to the model.
QList<TFieldsExt>& searchColumns() {
    static QList<TFieldsExt> columns;
    return columns;
}
} // namespace

// Returns the column list for the statement and, as a side effect, refreshes searchColumns(). Both
// come from the same read, so titles and widths fit the columns queried. The leading :: picks the
// free function instead of calling this method again.
QString Tmainform::ReadRecordSearchColumns() {
    const RecordSearchColumns c = ::ReadRecordSearchColumns(database());
    searchColumns() = c.fields;
    return c.list;
}

// Runs in a fixed order: renew the period, collect the conditions, check them, remember them,
// query, then show hits and count. Both a refused and a failed search clear the count and reload
// the list, so old hits never stand beside new conditions.
void Tmainform::RunRecordSearch() {
    if (!dm)
        return;
    // Must precede the reading of the date boxes below, since it may move them to the new day.
    RenewSearchPeriod();
    const RecordSearchSettings s = shownSettings(this);
    RecordSearchRequest r;
    r.columns = ReadRecordSearchColumns();
    r.examType = s.examType;
    r.timeType = s.timeType;
    r.from = control<QDateEdit>(this, "DP_Prs_Start")->date();
    r.to = control<QDateEdit>(this, "DP_Prs_End")->date();
    r.first = s.first;
    r.second = s.second;
    r.room = mainSettings().ThisRoomName;
    r.today = sd::Now().date();
    if (const QString problem = RecordSearchConditionProblem(r); !problem.isEmpty()) {
        // The hits of an earlier search would read as the answer to these conditions.
        dm->Qry_prs.Close();
        m_recordSearch->load(dm->Qry_prs, searchColumns());
        control<QLabel>(this, "pas_statepanel")->setText(QString());
        sd::ShowWarning(problem, QStringLiteral("检查记录查询"), this);
        return;
    }
    const RecordSearchStatement st = MakeRecordSearchStatement(r);
    // Reached only once the conditions have passed the check, so a refused search does not replace
    // the remembered ones.
    SaveRecordSearchSettings();
    DayLogWrite(QStringLiteral("检查记录查询SQL:\n") + st.logText);
    QString error;
    const bool ok = dm->Qry_prs.Open(st.sql, st.values, &error);
    // A failed search keeps nothing of an earlier one on screen.
    m_recordSearch->load(dm->Qry_prs, searchColumns());
    if (!ok) {
        DayLogWrite(QStringLiteral("执行检查记录查询出错:") + error);
        control<QLabel>(this, "pas_statepanel")->setText(QString());
        // An empty list alone would read as "nothing found".
        sd::ShowWarning(QStringLiteral("检查记录查询失败: ") +
                            (error.isEmpty() ? QStringLiteral("数据库没有给出原因") : error),
                        QStringLiteral("检查记录查询"), this);
        return;
    }
    control<QLabel>(this, "pas_statepanel")->setText(RecordSearchCountText(dm->Qry_prs.RecordCount()));
    auto* grid = control<QTableView>(this, "DBG_PRS");
    // Configured widths are in characters: a width of 10 at an average of 7 pixels gives 10 * 7 +
    // 8 = 78 pixels. Columns with width 0 are not touched.
    const int charWidth = grid->fontMetrics().averageCharWidth();
    for (int i = 0; i < m_recordSearch->columnCount(); ++i)
        if (const int w = m_recordSearch->width(i); w > 0)
            grid->setColumnWidth(i, w * charWidth + 8);
}

// Sorts the rows already in memory without a new query, and does nothing while no result is open.
void Tmainform::DBG_PRSTitleClick(int column) {
    if (dm && dm->Qry_prs.IsOpen())
        m_recordSearch->sortByTitle(column);
}

// Opens the selected hit: refuse while another opening runs, save the record in hand, read the
// row's number, check the lock of other rooms, then open. The save comes before anything of the
// new examination is touched, so a failed save leaves the present one in place.
void Tmainform::DBG_PRSDblClick() {
    // The opening shows message boxes; a second double-click meanwhile is dropped, not nested.
    Guard g(m_searchOpenBusy);
    if (!g.entered)
        return;
    try {
        if (StudyOpeningBusy()) {
            sd::ShowWarning(QStringLiteral("正在打开病例，请稍候..."), QStringLiteral("打开病例"), this);
            return;
        }
        // What is unsaved in the examination in hand is saved first, as by every opening.
        if (!SaveOpenStudyFirst())
            return; // the open record keeps what was typed; the reason was shown
        auto* grid = control<QTableView>(this, "DBG_PRS");
        const int row = grid->currentIndex().row();
        // The row is -1 when no cell is current, for example after a double-click in an empty
        // list.
        if (m_recordSearch->rowCount() == 0 || row < 0)
            return;
        const QString accnu = m_recordSearch->value(row, QStringLiteral("档案号")).toString().trimmed();
        if (accnu.isEmpty()) {
            DayLogWrite(QStringLiteral("双击检查记录列表出错:检查记录的列中没有档案号"));
            return;
        }
        const QString room = mainSettings().ThisRoomName;
        QString reason;
        if (StudyLockedByOtherRoom(room, accnu, &reason)) {
            sd::ShowWarning(QStringLiteral("此病人无法打开，原因:") + reason, QStringLiteral("提示"), this);
            return;
        }
        // The day list is read again before its row is chosen.
        // The row's own StudyId when the list shows it; else the number, unique per examination.
        const QVariant id = m_recordSearch->value(row, QStringLiteral("studyid"));
        OpenFoundStudy(id.isValid() && !id.isNull() ? id.toInt() : StudyIdOfAccession(database(), accnu),
                       [this, room] { LoadTodayList(room); });
    } catch (const std::exception& e) {
        DayLogWrite(QStringLiteral("双击检查记录列表出错") + QString::fromUtf8(e.what()));
    }
}
