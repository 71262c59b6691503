/*
 * Drives the case archive window: criteria become a search statement, its rows go into a
 * memory-held grid model, and the current row's report texts are read separately from the
 * database. RzToolButton4Click keeps the statement in m_statement, and the reload after a delete,
 * the list report and the large export all reuse it, so they act on the search that was run and
 * not on criteria changed since. Each move of the current row goes through RzDBGrid1CellClick,
 * which sets m_studyId, the row texts and the version that later writes claim. While m_memoStudyId
 * is above 0 the findings and diagnosis are being edited, and they must be written before the row,
 * the sort or the window changes. Opening, deleting and exporting share m_busy, so none of them
 * starts inside another.
 */
#include "reports/casearchiveform.h"
#include "core/editablecombo.h"
#include "reports/listreport.h"

#include "core/daylog.h"
#include "core/db/routines.h"
#include "core/dm.h"
#include "core/examinhand.h"
#include "core/mainvalues.h"
#include "core/ownedwindow.h"
#include "core/rights.h"
#include "core/routines.h"
#include "core/texttarget.h"
#include "core/workstation.h"
#include "patients/daylist.h"
#include "patients/pathologylistform.h"
#include "patients/rowcopymodel.h"
#include "platform/seams.h"
#include "reports/reportviewform.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

// The listed cases, compact (CaseArchiveRows); sorted in memory by a title click.
class CaseArchiveModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Runs the search; the titles come from the site's GridShow rows where it has them.
    bool load(QSqlDatabase db, const CaseArchiveStatement& st,
              const QList<QPair<QString, QString>>& siteTitles, QString* error) {
        // The whole load stands between begin and end of a reset, so the grid never asks for cells
        // while rows, titles and date flags disagree in length. A failed search still ends the
        // reset, with m_open false.
        beginResetModel();
        const bool ok = m_rows.Load(db, st, kCaseArchiveRowLimit, error);
        // The field names serve as titles first; a site title then replaces the one of its field,
        // and a site title for a column that is not listed is ignored.
        m_titles = m_rows.Fields();
        for (const auto& [field, title] : siteTitles)
            if (const int i = m_rows.FieldIndex(field); i >= 0)
                m_titles[i] = title;
        // One flag per listed column, in column order, so that data() can tell a date-time from
        // other texts: the rows hold plain text only.
        m_datetime.clear();
        for (const QString& f : m_rows.Fields())
            m_datetime << (StudyViewColumns()[StudyViewColumnIndex(f)].type == ColType::DateTime);
        // New rows come in the search's order, so no column counts as sorted and the next title
        // click starts ascending, whatever the last direction was.
        m_sorted = -1;
        m_open = ok;
        endResetModel();
        return ok;
    }
    bool isOpen() const { return m_open; }
    const CaseArchiveRows& rows() const { return m_rows; }

    // A table has no rows below a cell, so a valid parent gets 0; the same holds for the columns.
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : m_rows.Count();
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(m_rows.Fields().size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid())
            return {};
        // Every second row on a light grey; the selection's colours come from the grid's style.
        if (role == Qt::BackgroundRole && index.row() % 2 == 1)
            return QColor(234, 235, 238);
        if (role == Qt::ForegroundRole)
            return QColor(Qt::black);
        if (role != Qt::DisplayRole)
            return {};
        // The cut is for display only: "2024-03-05 14:07:33" shows as "2024-03-05 14:07", while
        // value() and the sort still work on the full text.
        const QString t = m_rows.Text(index.row(), index.column());
        // Date-times to the minute.
        return m_datetime.value(index.column()) ? t.left(16) : t;
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (o != Qt::Horizontal || role != Qt::DisplayRole || section >= m_titles.size())
            return {};
        return m_titles[section];
    }
    // The row's value of a listed field; invalid when the list has no such column.
    QVariant value(int row, const QString& field) const {
        // The field name is matched without regard to case, so "studyid", "StudyId" and "StudyID"
        // in the callers all reach the same column.
        const int i = m_rows.FieldIndex(field);
        return row >= 0 && row < m_rows.Count() && i >= 0 ? QVariant(m_rows.Text(row, i)) : QVariant();
    }
    // The first row whose text equals the given one exactly, found by walking the list; -1 when no
    // row matches or the column is not listed. Callers use it to find a case again by its StudyId
    // after rows have moved.
    int rowOf(const QString& field, const QString& text) const {
        const int i = m_rows.FieldIndex(field);
        for (int r = 0; i >= 0 && r < m_rows.Count(); ++r)
            if (m_rows.Text(r, i) == text)
                return r;
        return -1;
    }
    // The title without the sort mark.
    QString plainTitle(int column) const {
        // Works on a copy, so m_titles keeps its mark. The export uses it too, which keeps the
        // arrow out of the workbook's title row.
        return m_titles.value(column).remove(QStringLiteral("↑")).remove(QStringLiteral("↓")).trimmed();
    }
    // A new column ascending, the column last sorted turned around; the sorted title carries the mark.
    void sortByTitle(int column) {
        if (column < 0 || column >= m_titles.size())
            return;
        // The marks of all columns go first, so only the column sorted now carries one and a
        // repeated click does not add a second arrow.
        for (int c = 0; c < m_titles.size(); ++c)
            m_titles[c] = plainTitle(c);
        // Clicking column 2 sorts it ascending, clicking it again descending, and then clicking
        // column 5 starts ascending there. The comparison needs the old m_sorted, so it comes
        // before the assignment below.
        m_ascending = column == m_sorted ? !m_ascending : true;
        m_sorted = column;
        m_titles[column] += m_ascending ? QStringLiteral("↑") : QStringLiteral("↓");
        // The reset makes the grid forget its current cell, so the caller has to choose the row
        // again afterwards, as RzDBGrid1TitleClick does.
        beginResetModel();
        m_rows.Sort(column, m_ascending);
        endResetModel();
    }
    void clear() {
        beginResetModel();
        m_rows.Clear();
        m_titles.clear();
        m_open = false;
        endResetModel();
    }

private:
    // The only copy of the listed values; the report texts are not among them and are read per row
    // by chooseRowTexts.
    CaseArchiveRows m_rows;
    // One title per listed field, including the arrow of the sorted column.
    QStringList m_titles;
    QList<bool> m_datetime;
    // The column last sorted by a title click, -1 while the rows stand in the search's order.
    int m_sorted = -1;
    bool m_ascending = true;
    // True after a successful load, even one that found nothing; it tells an empty result from no
    // result.
    bool m_open = false;
};

namespace {

// Sets the object name and hands back the same pointer with its own type, so a control can be
// created, named and stored in one expression. The names are more than labels: the phrase pad is
// told its target by object name.
template <class T> T* named(T* w, const char* name) {
    w->setObjectName(QString::fromUtf8(name));
    return w;
}

// Refills the list and keeps what an editable box showed, even when the new items no longer
// contain it. A box that is not editable ignores setEditText and ends with nothing chosen.
void fill(QComboBox* box, const QStringList& items) {
    const QString text = box->currentText();
    box->clear();
    box->addItems(items);
    box->setCurrentIndex(-1);
    box->setEditText(text);
}

// Chooses the item with exactly this text. Without one, an editable box takes the text as if typed
// and a fixed box ends with no choice.
void setBoxText(QComboBox* box, const QString& text) {
    const int i = box->findText(text);
    if (i >= 0)
        box->setCurrentIndex(i);
    else if (box->isEditable())
        box->setEditText(text);
    else
        box->setCurrentIndex(-1);
}

// Marks a command as running for the length of a scope. The commands open dialogs or process
// events, so a second click could arrive while the first is still at work; the caller must test
// entered and return when it is false.
struct Busy {
    bool& flag;
    bool entered;
    // entered takes the old state before the body sets the flag. A nested guard therefore has
    // entered false, and its destructor leaves the flag to the outer one.
    explicit Busy(bool& f) : flag(f), entered(!f) { flag = true; }
    ~Busy() {
        if (entered)
            flag = false;
    }
};

// Becomes null by itself when the window is destroyed, so bingliselectform() then creates a new
// one instead of returning a dead pointer.
QPointer<Tbingliselectform> g_window;

} // namespace

// The controls must exist before FormCreate fills them, so build comes first. FormCreate also
// reads the database, which makes constructing the window more than a matter of layout.
Tbingliselectform::Tbingliselectform(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("bingliselectform"));
    setWindowTitle(QStringLiteral("病案管理"));
    build();
    FormCreate();
}

void Tbingliselectform::build() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(2, 2, 2, 2);

    auto* bar = named(new QToolBar(this), "RzToolBar1");
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto button = [&](const char* name, const QString& text, bool visible = true) {
        auto* b = named(new QToolButton(bar), name);
        b->setText(text);
        // A widget in a toolbar is shown or hidden through the action that addWidget returns;
        // hiding the button itself would not hold, because the toolbar manages its visibility.
        QAction* a = bar->addWidget(b);
        a->setVisible(visible);
        return b;
    };
    QToolButton* open = button("RzToolButton1", QStringLiteral("打开"));
    button("RzToolButton8", QStringLiteral("增加"), false);
    button("RzToolButton9", QStringLiteral("修改"), false);
    QToolButton* del = button("RzToolButton2", QStringLiteral("删除"));
    QToolButton* search = button("RzToolButton4", QStringLiteral("查询"));
    QToolButton* clear = button("RzToolButton7", QStringLiteral("清除查询条件"));
    button("RzToolButton5", QStringLiteral("批量导出"), false);
    button("RzToolButton6", QStringLiteral("批量打印"), false);
    QToolButton* requisitions = button("RzToolButton10", QStringLiteral("病理申请单"));
    QToolButton* report = button("RzToolButton11", QStringLiteral("打印报表"));
    QToolButton* excel = button("BtExporttoExcel", QStringLiteral("导出到Excel"));
    QToolButton* back = button("RzToolButton3", QStringLiteral("返回"));
    root->addWidget(bar);

    connect(open, &QToolButton::clicked, this, &Tbingliselectform::RzToolButton1Click);
    connect(del, &QToolButton::clicked, this, &Tbingliselectform::RzToolButton2Click);
    connect(search, &QToolButton::clicked, this, &Tbingliselectform::RzToolButton4Click);
    connect(clear, &QToolButton::clicked, this, &Tbingliselectform::RzToolButton7Click);
    connect(excel, &QToolButton::clicked, this, &Tbingliselectform::BtExporttoExcelClick);
    connect(back, &QToolButton::clicked, this, &QDialog::reject);
    connect(requisitions, &QToolButton::clicked, this, [this] {
        if (CheckRight(Right::Browse, this))
            ShowModalNow(SQD_BLForm(this));
    });
    auto* reportMenu = named(new QMenu(this), "PopupMenu_Report");
    QMenu* regular = reportMenu->addMenu(QStringLiteral("常规报表"));
    QAction* printList = regular->addAction(QStringLiteral("打印常规报表"));
    printList->setObjectName(QStringLiteral("PrintListReport"));
    // The listed days and the count text are taken when the menu entry is chosen, inside the
    // callback, so they match the result on screen at that moment.
    connect(printList, &QAction::triggered, this, [this] {
        withArchiveResult([this] { PrintArchiveListReport(this, m_listedFrom, m_listedTo, listedText()); });
    });
    QAction* designList = regular->addAction(QStringLiteral("设计常规报表"));
    designList->setObjectName(QStringLiteral("DesignListReport"));
    connect(designList, &QAction::triggered, this, [this] {
        withArchiveResult([this] { DesignArchiveListReport(this, m_listedFrom, m_listedTo, listedText()); });
    });
    // Below its button, wherever the pointer is (a key press or the accessibility bridge).
    connect(report, &QToolButton::clicked, this,
            [reportMenu, report] { reportMenu->popup(report->mapToGlobal(QPoint(0, report->height()))); });

    // The criteria.
    auto* criteria = named(new QGroupBox(this), "GB_Criteria");
    auto* g = new QGridLayout(criteria);
    int cell = 0;
    // Six criteria to a row, each taking two grid columns, label and control. The 18 single
    // criteria fill rows 0 to 2; the dates then start at cell 18, which is row 3, column 0, with
    // the control over columns 1 to 3, and the sort order follows at cell 20, column 4.
    auto place = [&](const QString& label, QWidget* w, int span = 1) {
        const int row = cell / 6, col = (cell % 6) * 2;
        g->addWidget(new QLabel(label, criteria), row, col);
        g->addWidget(w, row, col + 1, 1, span * 2 - 1);
        cell += span;
    };
    auto edit = [&](const char* name) { return named(new QLineEdit(criteria), name); };
    auto combo = [&](const char* name, bool editable, const QStringList& items = {}) {
        auto* c = named(new QComboBox(criteria), name);
        if (editable)
            MakeComboEditable(c);
        c->addItems(items);
        // Adding items to an empty box selects the first one, which would silently become a
        // criterion; -1 leaves the box without a choice.
        c->setCurrentIndex(-1);
        return c;
    };
    m_archiveNo = edit("sq_DAid");
    m_name = edit("sq_name");
    m_site = combo("Cbx_SiteName", true);
    m_sex = combo("sq_sex", true, {QStringLiteral("男"), QStringLiteral("女")});
    m_source = combo("sq_psource", true,
                     {QStringLiteral("门诊号"), QStringLiteral("住院号"), QStringLiteral("体检号"),
                      QStringLiteral("就诊卡"), QStringLiteral("绿色通道")});
    m_ageMin = edit("sq_agemin");
    m_ageMin->setValidator(new QIntValidator(0, 99, m_ageMin));
    m_ageMax = edit("sq_agemax");
    m_ageMax->setValidator(new QIntValidator(0, 100, m_ageMax));
    auto* ages = new QWidget(criteria);
    auto* ageRow = new QHBoxLayout(ages);
    ageRow->setContentsMargins(0, 0, 0, 0);
    ageRow->addWidget(m_ageMin);
    ageRow->addWidget(new QLabel(QStringLiteral("-"), ages));
    ageRow->addWidget(m_ageMax);
    m_department = combo("sq_songjiankeishi", false);
    m_bedNo = edit("sq_bedno");
    m_outpatientNo = edit("sq_menzhenno");
    m_inpatientNo = edit("sq_zhuyuanno");
    m_wardNo = edit("SQ_BingQuNum");
    m_sendingDoctor = combo("sq_shenqingdoc", true);
    m_examType = combo("SQ_JianChaLeiXing", true);
    m_model_ = combo("SQ_YiQiXingHao", true);
    m_examDoctor = combo("sq_jianchadoc", true);
    m_findings = edit("sq_SJ");
    m_diagnosis = edit("SQ_JingXiaZhenDuan");
    m_pathology = edit("sq_BL");
    // Each criterion box has its own phrase tree (its hint names the file) and takes the phrase
    // pad's text back by name.
    const std::pair<QLineEdit*, const char*> criterionBoxes[] = {
        {m_findings, "内镜所见"}, {m_diagnosis, "镜下诊断"}, {m_pathology, "病理"}};
    for (const auto& [e, hint] : criterionBoxes) {
        e->setToolTip(QString::fromUtf8(hint));
        e->installEventFilter(this);
        RegisterTextTarget(this, e, TextTargetKind::Edit);
    }
    // The filter selects the whole number when the mouse is released in an age box, so typing
    // replaces it.
    for (QLineEdit* e : {m_ageMin, m_ageMax})
        e->installEventFilter(this);
    m_preset = combo("CbxDpSelect", false, CaseArchivePresets());
    // Chosen before the signal is connected, since the slot writes both date boxes and they do not
    // exist yet. FormCreate calls SetDpQuJuJian to apply this first choice.
    m_preset->setCurrentIndex(0);
    m_from = named(new QDateEdit(criteria), "sq_jcdatemin");
    m_to = named(new QDateEdit(criteria), "sq_jcdatemax");
    for (QDateEdit* d : {m_from, m_to}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    auto* dates = new QWidget(criteria);
    auto* dateRow = new QHBoxLayout(dates);
    dateRow->setContentsMargins(0, 0, 0, 0);
    dateRow->addWidget(m_preset);
    dateRow->addWidget(m_from);
    dateRow->addWidget(new QLabel(QStringLiteral("至"), dates));
    dateRow->addWidget(m_to);
    m_asc = named(new QRadioButton(QStringLiteral("升序"), criteria), "RB_Asc");
    m_desc = named(new QRadioButton(QStringLiteral("降序"), criteria), "RB_Desc");
    m_asc->setChecked(true);
    auto* order = new QWidget(criteria);
    auto* orderRow = new QHBoxLayout(order);
    orderRow->setContentsMargins(0, 0, 0, 0);
    orderRow->addWidget(m_asc);
    orderRow->addWidget(m_desc);
    auto* run = named(new QPushButton(QStringLiteral("查询"), criteria), "RzBitBtn1");
    orderRow->addWidget(run);
    connect(run, &QPushButton::clicked, this, &Tbingliselectform::RzToolButton4Click);
    connect(m_preset, &QComboBox::currentIndexChanged, this, [this] { SetDpQuJuJian(); });
    connect(m_department, &QComboBox::currentIndexChanged, this, [this] { sq_songjiankeishiChange(); });

    place(QStringLiteral("检查档案号"), m_archiveNo);
    place(QStringLiteral("姓名"), m_name);
    place(QStringLiteral("站点标识"), m_site);
    place(QStringLiteral("性别"), m_sex);
    place(QStringLiteral("来源"), m_source);
    place(QStringLiteral("年龄"), ages);
    place(QStringLiteral("送检科室: "), m_department);
    place(QStringLiteral("床号"), m_bedNo);
    place(QStringLiteral("门/住号"), m_outpatientNo);
    place(QStringLiteral("住 院 号: "), m_inpatientNo);
    place(QStringLiteral("病区"), m_wardNo);
    place(QStringLiteral("送检医生: "), m_sendingDoctor);
    place(QStringLiteral("检查类型"), m_examType);
    place(QStringLiteral("仪器型号"), m_model_);
    place(QStringLiteral("检查医生"), m_examDoctor);
    place(QStringLiteral("检查所见"), m_findings);
    place(QStringLiteral("镜下诊断"), m_diagnosis);
    place(QStringLiteral("    病理"), m_pathology);
    place(QStringLiteral("检查日期"), dates, 2);
    place(QString(), order, 2);
    root->addWidget(criteria);

    // The grid, and below it the current row's texts.
    auto* split = new QSplitter(Qt::Vertical, this);
    m_grid = named(new QTableView(split), "RzDBGrid1");
    m_model = new CaseArchiveModel(this);
    m_grid->setModel(m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setStyleSheet(QStringLiteral("QTableView::item:selected { background: yellow; color: red; }"));
    m_grid->horizontalHeader()->setSectionsClickable(true);
    // A title click sorts the rows already held in memory and does not run the search again.
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &Tbingliselectform::RzDBGrid1TitleClick);
    connect(m_grid, &QTableView::clicked, this,
            [this](const QModelIndex& i) { RzDBGrid1CellClick(i.row()); });
    // The kept StudyId follows the current row however it moves (keys, a new result), so that the
    // lock test and the opening always name the same case.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& i) { RzDBGrid1CellClick(i.row()); });
    connect(m_grid, &QTableView::doubleClicked, this, [this] { RzToolButton1Click(); });

    auto* below = new QWidget(split);
    auto* memos = new QGridLayout(below);
    memos->setContentsMargins(0, 0, 0, 0);
    auto memo = [&](const char* name, bool readOnly) {
        auto* m = named(new QPlainTextEdit(below), name);
        m->setReadOnly(readOnly);
        return m;
    };
    // Both views start read-only; only RichCopyClick opens them for typing, and endMemoEditing
    // closes them again.
    m_shownFindings = memo("DBMemo_SJ", true);
    m_shownDiagnosis = memo("DBMemo_ZD", true);
    m_pathologyMemo = memo("Memo_BL", false);
    // The pathology text and its save button stay disabled until a double click on the label in
    // front of them, which eventFilter passes to TogglePathologyEditing.
    m_pathologyMemo->setEnabled(false);
    m_pathologyLabel = named(new QLabel(QStringLiteral("病理诊断:"), below), "Label_BL");
    m_pathologyLabel->installEventFilter(this);
    m_pathologySave = named(new QPushButton(QStringLiteral("保存"), below), "bl_Save");
    m_pathologySave->setEnabled(false);
    connect(m_pathologySave, &QPushButton::clicked, this, &Tbingliselectform::bl_SaveClick);
    m_findingsLabel = named(new QLabel(QStringLiteral("检查所见:"), below), "Label_SJ");
    m_findingsLabel->installEventFilter(this);
    memos->addWidget(m_findingsLabel, 0, 0);
    memos->addWidget(new QLabel(QStringLiteral("结论:"), below), 0, 1);
    memos->addWidget(m_pathologyLabel, 0, 2);
    memos->addWidget(m_shownFindings, 1, 0);
    memos->addWidget(m_shownDiagnosis, 1, 1);
    memos->addWidget(m_pathologyMemo, 1, 2);
    memos->addWidget(m_pathologySave, 1, 3, Qt::AlignBottom);
    m_richGroup = named(new QGroupBox(QStringLiteral("修改Richedit"), below), "修改Richedit");
    auto* rich = new QHBoxLayout(m_richGroup);
    m_richFindings = named(new QTextEdit(m_richGroup), "RichEdit_SJ");
    m_richDiagnosis = named(new QTextEdit(m_richGroup), "RichEdit_ZD");
    for (QTextEdit* t : {m_richFindings, m_richDiagnosis}) {
        t->setReadOnly(true);
        rich->addWidget(t, 1);
    }
    auto* copy = named(new QPushButton(QStringLiteral("修改"), m_richGroup), "Bt_RichCopy");
    connect(copy, &QPushButton::clicked, this, &Tbingliselectform::RichCopyClick);
    rich->addWidget(copy, 0, Qt::AlignBottom);
    m_richGroup->hide();
    memos->addWidget(m_richGroup, 2, 0, 1, 4);
    split->setStretchFactor(0, 4);
    split->setStretchFactor(1, 1);
    root->addWidget(split, 1);

    m_info = named(new QLabel(this), "L_DispInfo");
    root->addWidget(m_info);
    auto* status = named(new QStatusBar(this), "RzStatusBar1");
    m_deleteAlert =
        named(new QCheckBox(QStringLiteral("删除病例时,作出警告提示!"), status), "Check_DeleteAlert");
    m_deleteFolder =
        named(new QCheckBox(QStringLiteral("删除病例时同时删除病人影像文件"), status), "Check_Delete");
    // Both boxes start checked: a delete asks first, and the picture folder goes with the case
    // unless the operator decides otherwise.
    m_deleteAlert->setChecked(true);
    m_deleteFolder->setChecked(true);
    status->addWidget(m_deleteAlert);
    status->addWidget(m_deleteFolder);
    status->installEventFilter(this);
    root->addWidget(status);
}

void Tbingliselectform::FormCreate() {
    // Made at start-up, before the main window's first showing has read the workstation's row.
    QString department = stationValues().WorkstationDepartment;
    // The department read for this host replaces the one in the station values only when it is not
    // empty. A failed lookup is logged and the station's value stays, so the window is still
    // created.
    try {
        if (const QString d = ReadHostDepartment(MainDb()); !d.isEmpty())
            department = d;
    } catch (const LookupError& e) {
        DayLogWrite(QStringLiteral("病案管理读取科室出错:") + QString::fromUtf8(e.what()));
    }
    // Assigned before the boxes are filled, because filling the department box fires
    // sq_songjiankeishiChange, which looks the department up in m_lists.
    m_lists = ReadCaseArchiveLists(MainDb(), department);
    fill(m_examType, m_lists.examTypes);
    fill(m_department, m_lists.departments);
    m_department->setCurrentIndex(-1);
    fill(m_examDoctor, m_lists.examDoctors);
    fill(m_site, m_lists.sites);
    setBoxText(m_site, QStringLiteral("全部"));
    m_ageMin->setText(QStringLiteral("0"));
    m_ageMax->setText(QStringLiteral("100"));
    SetDpQuJuJian();
}

// Runs at each showing and also on a double click on the status bar. It reads the exam types and
// sites again and puts those two criteria back to this workstation's values; the other criteria
// keep what they held.
void Tbingliselectform::FormShow() {
    const QSqlDatabase db = MainDb();
    ReadCaseArchiveShowLists(db, stationValues().WorkstationDepartment,
                             ReadEnabledExamTypes(db, stationValues().StationRoomName), m_lists);
    fill(m_examType, m_lists.examTypes);
    fill(m_site, m_lists.sites);
    // The site starts as this room, unlike after FormCreate or the clear button, which both choose
    // "全部". A room name missing from the list is entered as typed text, since the box is editable.
    setBoxText(m_site, mainSettings().ThisRoomName);
    setBoxText(m_examType, examTypeValues().CurrentExamType);
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect all = s->geometry();
        // The full screen less the taskbar's height at the bottom edge.
        setGeometry(all.x(), all.y(), all.width(), all.height() - TaskbarHeight());
    }
    // Read before the search that showEvent starts, because the statement's order is built from
    // m_key; FormHide writes the key back.
    m_key = ReadCaseArchiveSortKey();
}

void Tbingliselectform::FormHide() {
    WriteCaseArchiveSortKey(m_key);
}

void Tbingliselectform::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // A spontaneous event comes from the window system, for example on restoring a minimised
    // window. Treating it as a new showing would reset site and exam type and replace the result
    // the operator was working on.
    if (e->spontaneous())
        return;
    FormShow();
    // The window is shown modal: its showing is its activation.
    RzToolButton4Click();
}

void Tbingliselectform::hideEvent(QHideEvent* e) {
    // Closing writes the edited texts; a failure has been said and the texts stay for the next showing.
    if (writeMemoEdits())
        endMemoEditing();
    QDialog::hideEvent(e);
    if (!e->spontaneous())
        FormHide();
}

// Turns double clicks on labels, criterion boxes and the status bar into commands. Returning true
// ends the event there, so a criterion box does not also select a word under the pad that opens.
bool Tbingliselectform::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == m_pathologyLabel) {
            TogglePathologyEditing();
            return true;
        }
        if (watched == m_findingsLabel) {
            ToggleRichEdit();
            return true;
        }
        if (watched == m_findings || watched == m_diagnosis || watched == m_pathology) {
            auto* box = static_cast<QLineEdit*>(watched);
            // The object name tells the pad where its text goes back to, and the tool tip names
            // the phrase tree, so changing either in build changes what happens here.
            OpenPhrasePad({this, box->objectName(), box->toolTip(), {}});
            return true;
        }
        if (qobject_cast<QStatusBar*>(watched)) {
            FormShow();
            return true;
        }
    }
    // On release and not on press, since the press places the cursor and would undo the selection.
    // The event still goes on to the box.
    if (event->type() == QEvent::MouseButtonRelease && (watched == m_ageMin || watched == m_ageMax))
        static_cast<QLineEdit*>(watched)->selectAll();
    return QDialog::eventFilter(watched, event);
}

// Takes the controls as they stand, untrimmed and untested; which texts add a test is decided by
// MakeCaseArchiveStatement. The two dates are always filled in.
CaseArchiveCriteria Tbingliselectform::Criteria() const {
    CaseArchiveCriteria c;
    c.archiveNo = m_archiveNo->text();
    c.name = m_name->text();
    c.site = m_site->currentText();
    c.sex = m_sex->currentText();
    c.source = m_source->currentText();
    c.ageMin = m_ageMin->text();
    c.ageMax = m_ageMax->text();
    c.department = m_department->currentText();
    c.bedNo = m_bedNo->text();
    c.outpatientNo = m_outpatientNo->text();
    c.inpatientNo = m_inpatientNo->text();
    c.wardNo = m_wardNo->text();
    c.sendingDoctor = m_sendingDoctor->currentText();
    c.examType = m_examType->currentText();
    c.model = m_model_->currentText();
    c.examDoctor = m_examDoctor->currentText();
    c.findings = m_findings->text();
    c.diagnosis = m_diagnosis->text();
    c.pathology = m_pathology->text();
    c.from = m_from->date();
    c.to = m_to->date();
    return c;
}

// Puts the chosen preset into the date boxes and notes the day it was worked out and the two
// dates. RzToolButton4Click uses that note to see whether the range has gone stale. A text that is
// no preset changes nothing.
void Tbingliselectform::SetDpQuJuJian() {
    QDate from, to;
    const QDate today = sd::Now().date();
    if (CaseArchivePresetRange(m_preset->currentText(), today, &from, &to)) {
        m_from->setDate(from);
        m_to->setDate(to);
        m_presetRange.Set(today, from, to);
    }
}

// The referring doctors depend on the department. Without a known department the list just stays
// empty and no query runs, which is also the path taken when the boxes are cleared.
void Tbingliselectform::sq_songjiankeishiChange() {
    const QString dept = m_department->currentText();
    m_sendingDoctor->clear();
    if (m_lists.departments.contains(dept))
        m_sendingDoctor->addItems(ReadDepartmentDoctors(MainDb(), dept));
    // Otherwise the first doctor of the department would be chosen and narrow the next search
    // unasked.
    m_sendingDoctor->setCurrentIndex(-1);
}

void Tbingliselectform::RzToolButton4Click() {
    if (!dm)
        return;
    // "当天" chosen yesterday means today once the clock has passed midnight.
    if (m_presetRange.Stale(sd::Now().date(), m_from->date(), m_to->date()))
        SetDpQuJuJian();
    // Read after the stale test above, so a preset that was moved to today is already in the
    // dates.
    const CaseArchiveCriteria c = Criteria();
    // Kept as a member on purpose: loadResult, the list report and the export run this statement
    // later, when the criteria on screen may already say something else.
    m_statement = MakeCaseArchiveStatement(c, m_key, m_asc->isChecked());
    // The list report names the days of the rows it lists, not dates changed since.
    m_listedFrom = c.from;
    m_listedTo = c.to;
    DayLogWrite(QStringLiteral("病案管理查询SQL:\n") +
                StatementWithValues(m_statement.sql, m_statement.values));
    SaveCaseArchiveStatement(m_statement);
    loadResult();
}

// Runs m_statement again and chooses a row; a keepRow outside the new result falls back to row 0.
// In the search's order, after deleting row 7 of ten rows 0 to 9, row 7 is the case that followed;
// after deleting row 9 nine rows remain, so row 0 is chosen.
bool Tbingliselectform::loadResult(int keepRow) {
    // Cleared before loading, so no command can act on a case of the old result. Choosing a row
    // below fires currentRowChanged, and RzDBGrid1CellClick sets it anew.
    m_studyId = -1;
    QString error;
    const bool ok =
        m_model->load(MainDb(), m_statement, ReadColumnTitles(MainDb(), QStringLiteral("病案管理")), &error);
    if (m_model->rowCount() > 0)
        m_grid->setCurrentIndex(
            m_model->index(keepRow >= 0 && keepRow < m_model->rowCount() ? keepRow : 0, 0));
    else
        chooseRowTexts(-1);
    // Needed for the empty result above all: no row signal comes then, and the views would go on
    // showing the texts of the last case.
    showRowMemos(currentRow());
    // The error is shown only after grid and texts match the empty rows, since the message keeps
    // the window on screen behind it.
    if (!ok) {
        m_info->clear();
        sd::ShowStandardError(error, this);
        return false;
    }
    // Found and listed differ once the limit is reached: with 7200 cases found and 5000 listed,
    // the line names both numbers.
    m_info->setText(CaseArchiveCountText(m_model->rows().Found(), m_model->rowCount()));
    return true;
}

void Tbingliselectform::chooseRowTexts(int studyId) {
    // The texts the archive may write back, and the version they are at, read now in one statement:
    // the list does not hold them, and it may be older than the row.
    m_studyVersion = -1;
    m_rowFindings.clear();
    m_rowDiagnosis.clear();
    m_rowPathology.clear();
    // Filled in the order of the columns asked for, so 0, 1 and 2 below are findings, diagnosis
    // and pathology. When the read fails or there is no case, the three texts stay empty and the
    // version stays -1.
    QVariantList fresh;
    if (studyId > 0 &&
        ReadStudyColumns(MainDb(), studyId,
                         {QStringLiteral("内镜所见"), QStringLiteral("镜下诊断"), QStringLiteral("病理诊断")},
                         &fresh, &m_studyVersion)) {
        m_rowFindings = fresh.value(0).toString();
        m_rowDiagnosis = fresh.value(1).toString();
        m_rowPathology = fresh.value(2).toString();
    }
}

QString Tbingliselectform::listedText() const {
    return ListReportListedText(m_model->rows().Found(), m_model->rowCount());
}

// Lends the listed cases with all their fields to the given function through the shared
// dm->QueryBaList. The set is valid only during that call, so the function must not keep it for
// later.
void Tbingliselectform::withArchiveResult(const std::function<void()>& use) {
    // The list report lays out every field of the listed cases: they are read for it (those the list
    // shows, by their StudyIds) and let go after.
    if (!dm)
        return;
    RecordSet& set = dm->QueryBaList;
    set.Close();
    QString error;
    // With no open result nothing is read and the function runs on a closed set; only a failed
    // read stops it.
    if (m_model->isOpen() &&
        !set.Open(CaseArchiveListedRowsSql(m_statement, m_model->rows().StudyIds()), {}, &error)) {
        set.Close();
        sd::ShowStandardError(error, this);
        return;
    }
    use();
    set.Close();
}

void Tbingliselectform::RzToolButton7Click() {
    // findChildren also returns the inner edit fields of combo boxes and date boxes. Those are
    // passed over here: the combos are cleared below, and the dates are set from the preset.
    for (QLineEdit* e : findChildren<QLineEdit*>())
        if (!qobject_cast<QComboBox*>(e->parentWidget()) &&
            !qobject_cast<QAbstractSpinBox*>(e->parentWidget()))
            e->clear();
    // The preset box keeps its choice, because SetDpQuJuJian below works out the dates from it.
    for (QComboBox* c : findChildren<QComboBox*>())
        if (c != m_preset) {
            c->setCurrentIndex(-1);
            if (c->isEditable())
                c->setEditText(QString());
        }
    // The starting values return after the general clearing, which had emptied them too. The
    // search is not run; the listed result stays until the operator asks for a new one.
    m_ageMin->setText(QStringLiteral("0"));
    m_ageMax->setText(QStringLiteral("100"));
    SetDpQuJuJian();
    setBoxText(m_examType, examTypeValues().CurrentExamType);
    setBoxText(m_site, QStringLiteral("全部"));
}

// The one test for a usable current row: -1 when nothing is chosen or the index lies outside the
// list, and value() then answers with an invalid value.
int Tbingliselectform::currentRow() const {
    const int row = m_grid->currentIndex().row();
    return row >= 0 && row < m_model->rowCount() ? row : -1;
}

QVariant Tbingliselectform::currentValue(const QString& field) const {
    return m_model->value(currentRow(), field);
}

// Shows what chooseRowTexts last read, so that has to run first; a negative row empties all four
// views.
void Tbingliselectform::showRowMemos(int row) {
    const QString findings = row >= 0 ? m_rowFindings : QString();
    const QString diagnosis = row >= 0 ? m_rowDiagnosis : QString();
    m_shownFindings->setPlainText(findings);
    m_shownDiagnosis->setPlainText(diagnosis);
    // The stored texts may be rich text; the views show them as such.
    m_richFindings->setText(findings);
    m_richDiagnosis->setText(diagnosis);
}

void Tbingliselectform::ToggleRichEdit() {
    m_richGroup->setVisible(!m_richGroup->isVisible());
}

// Writes the rich views' texts back without their formatting, then opens the plain views for
// editing. Those carry on from what was just stored, so the write has to succeed before anything
// is unlocked.
void Tbingliselectform::RichCopyClick() {
    const int row = currentRow();
    if (row < 0 || m_studyId <= 0)
        return;
    if (!CheckRight(Right::Add, this))
        return;
    const QString findings = m_richFindings->toPlainText();
    const QString diagnosis = m_richDiagnosis->toPlainText();
    QString error;
    qint64 version = -1;
    // The claim names the version read with the row, so the write is refused when the case was
    // saved elsewhere in between.
    if (!WriteStudyColumns(MainDb(), RowClaim(m_studyId, mainSettings().ThisRoomName, m_studyVersion),
                           {QStringLiteral("内镜所见"), QStringLiteral("镜下诊断")}, {findings, diagnosis},
                           &error, &version)) {
        sd::ShowStandardError(error, this);
        return;
    }
    // The row and the edit start from the version just written; claiming the old one again would
    // have the operator's own next save refused.
    m_studyVersion = m_memoVersion = version;
    m_shownFindings->setPlainText(findings);
    m_shownDiagnosis->setPlainText(diagnosis);
    m_rowFindings = findings;
    m_rowDiagnosis = diagnosis;
    // From here on the texts count as being edited. The two texts below are the baseline that
    // writeMemoEdits compares with to see whether anything was typed.
    m_memoStudyId = m_studyId;
    m_memoFindings = findings;
    m_memoDiagnosis = diagnosis;
    m_shownFindings->setReadOnly(false);
    m_shownDiagnosis->setReadOnly(false);
}

// True means the edit is settled: nothing typed, written, or the stored texts taken over. False
// means the typed texts are still unsaved and the caller must keep them on screen.
bool Tbingliselectform::writeMemoEdits() {
    if (m_memoStudyId <= 0)
        return true;
    const QString findings = m_shownFindings->toPlainText();
    const QString diagnosis = m_shownDiagnosis->toPlainText();
    if (findings == m_memoFindings && diagnosis == m_memoDiagnosis)
        return true;
    const QStringList columns = {QStringLiteral("内镜所见"), QStringLiteral("镜下诊断")};
    // The version the next attempt claims. Say the texts were read at version 5 and another room
    // saved version 6: the first write is refused, the stored texts are shown, and Yes tries again
    // with 6. If version 7 has appeared by then, the question comes again.
    qint64 at = m_memoVersion;
    for (;;) {
        QString error;
        qint64 version = -1;
        if (WriteStudyColumns(MainDb(), RowClaim(m_memoStudyId, mainSettings().ThisRoomName, at), columns,
                              {findings, diagnosis}, &error, &version)) {
            memoTextsStored(findings, diagnosis, version);
            return true;
        }
        // A stale version is told from other failures by its message alone, so this comparison and
        // the text the write returns must stay the same. Any other error is shown and ends the
        // attempt.
        if (error != StaleSaveText(QString())) {
            sd::ShowStandardError(error, this);
            return false;
        }
        // Written elsewhere since it was read (no room holds it now): the stored texts are shown beside
        // the typed ones, and only the operator's choice, made with both in view, writes.
        QVariantList stored;
        qint64 storedVersion = -1;
        if (!ReadStudyColumns(MainDb(), m_memoStudyId, columns, &stored, &storedVersion, &error)) {
            sd::ShowStandardError(error, this);
            return false;
        }
        const QString storedFindings = stored.value(0).toString(),
                      storedDiagnosis = stored.value(1).toString();
        // The other save left exactly the typed texts, so there is nothing to ask or write; only
        // the version is taken over.
        if (storedFindings == findings && storedDiagnosis == diagnosis) {
            memoTextsStored(findings, diagnosis, storedVersion);
            return true;
        }
        switch (sd::prompts().message(
            this, QMessageBox::Warning, QStringLiteral("病例已被修改"),
            StaleTextsQuestion(storedFindings, storedDiagnosis, findings, diagnosis),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel)) {
        case QMessageBox::Yes:
            // The continue inside this switch goes on with the for loop, which makes the next
            // write attempt.
            at = storedVersion; // written over what was shown, and refused again if that moved on
            continue;
        case QMessageBox::No:
            m_shownFindings->setPlainText(storedFindings);
            m_shownDiagnosis->setPlainText(storedDiagnosis);
            memoTextsStored(storedFindings, storedDiagnosis, storedVersion);
            return true;
        default:
            return false; // the row and the typed texts stay; the next try asks again
        }
    }
}

// Makes the given texts the new baseline, so calling writeMemoEdits again finds nothing to write.
void Tbingliselectform::memoTextsStored(const QString& findings, const QString& diagnosis, qint64 version) {
    m_memoVersion = version;
    // The edited case need not be the current one: loadResult sets m_studyId to -1 before the row
    // signal triggers the write. The row fields then no longer belong to the edited case and must
    // not be touched.
    if (m_studyId == m_memoStudyId) {
        m_studyVersion = version;
        m_rowFindings = findings;
        m_rowDiagnosis = diagnosis;
    }
    m_memoFindings = findings;
    m_memoDiagnosis = diagnosis;
}

void Tbingliselectform::endMemoEditing() {
    // The id alone switches the editing off; the baseline texts may stay behind, since
    // writeMemoEdits returns before it looks at them.
    m_memoStudyId = -1;
    m_shownFindings->setReadOnly(true);
    m_shownDiagnosis->setReadOnly(true);
}

// Makes the given row the current case. It runs on a click and on every change of the current row,
// so the same row may arrive twice in succession, and its texts are then read again.
void Tbingliselectform::RzDBGrid1CellClick(int row) {
    if (row < 0 || row >= m_model->rowCount())
        return;
    const QVariant id = m_model->value(row, QStringLiteral("studyid"));
    if (m_memoStudyId > 0 && (!id.isValid() || id.toInt() != m_memoStudyId)) {
        // Leaving the row whose texts are being edited: they are written first, and a failed write
        // keeps the row and the typed texts.
        if (!writeMemoEdits()) {
            // Looked up by StudyId because the rows may have been sorted or loaded again; when the
            // case is no longer listed, the grid is left where it is.
            const int back = m_model->rowOf(QStringLiteral("studyid"), QString::number(m_memoStudyId));
            if (back >= 0) {
                // Without the blocker, going back would signal another row change and enter this
                // handler again while the failed write is being dealt with.
                const QSignalBlocker block(m_grid->selectionModel());
                m_grid->setCurrentIndex(m_model->index(back, 0));
                m_grid->selectRow(back);
            }
            return;
        }
        endMemoEditing();
    }
    // The order counts: the id first, then the texts read for it, then the views that show those
    // texts.
    m_studyId = id.isValid() ? id.toInt() : -1;
    chooseRowTexts(m_studyId);
    showRowMemos(row);
    m_pathologyMemo->clear();
    if (!m_rowPathology.isEmpty())
        m_pathologyMemo->setPlainText(m_rowPathology);
}

void Tbingliselectform::RzDBGrid1TitleClick(int column) {
    if (!m_model->isOpen())
        return;
    // The texts being edited go with their row; they are written (or kept) first.
    if (m_memoStudyId > 0) {
        if (!writeMemoEdits())
            return;
        endMemoEditing();
    }
    // Sorting moves rows but the case stays the same. With the signals blocked, the handler does
    // not read its texts again while the grid returns to it.
    const QSignalBlocker block(m_grid->selectionModel());
    // The row number means another case after the sort, so the StudyId is what carries the choice
    // across.
    const int keep = m_studyId;
    m_model->sortByTitle(column);
    const int row = m_model->rowOf(QStringLiteral("studyid"), QString::number(keep));
    if (row >= 0)
        m_grid->setCurrentIndex(m_model->index(row, 0));
}

// Opens the current case in the host and closes the window. The lock test names m_studyId, which
// follows the current row, so test and opening concern the same case.
void Tbingliselectform::RzToolButton1Click() {
    Busy busy(m_busy);
    if (!busy.entered)
        return;
    const int row = currentRow();
    if (row < 0)
        return;
    QString reason;
    if (IsLockedByOtherRoom(MainDb(), mainSettings().ThisRoomName, m_studyId, &reason)) {
        sd::ShowMessage(QStringLiteral("此病人无法打开，原因:") + reason, this);
        return;
    }
    // A case without an archive number cannot be handed to the host; the window then stays open
    // without a message.
    const QString accnu = currentValue(QStringLiteral("档案号")).toString().trimmed();
    if (accnu.isEmpty())
        return;
    if (m_host)
        m_host->OpenArchivedCase(accnu, m_studyId);
    // Closing goes through hideEvent, which also writes pending text edits and the sort key.
    accept();
}

void Tbingliselectform::RzToolButton2Click() {
    Busy busy(m_busy);
    if (!busy.entered)
        return;
    if (!CheckRight(Right::Delete, this))
        return;
    if (!m_model->isOpen() || currentRow() < 0)
        return;
    if (m_deleteAlert->isChecked() &&
        !sd::AskYesNo(DeleteCaseQuestion(currentValue(QStringLiteral("档案号")).toString(),
                                         currentValue(QStringLiteral("姓名")).toString(),
                                         currentValue(QStringLiteral("检查日期")).toString().left(16)),
                      QStringLiteral("删除病例"), this, QMessageBox::Information))
        return;
    // Folder and id are copied before the delete, as the reload at the end replaces the rows they
    // come from.
    const QString imageDir = currentValue(QStringLiteral("ImageDir")).toString().trimmed();
    const int studyId = currentValue(QStringLiteral("StudyId")).toInt();
    CaseFolderDeletion deletion;
    deletion.deleteFolder = m_deleteFolder->isChecked();
    deletion.localRoot = stationValues().TSavePath.local;
    deletion.room = mainSettings().ThisRoomName;
    // Two different outcomes: error means the database refused and nothing was removed, while
    // refusal means the case is gone but its picture files were kept. The list is read again in
    // both.
    QString error, refusal;
    if (!DeleteArchivedCase(MainDb(), studyId, imageDir, deletion, this, &error, &refusal))
        sd::ShowStandardError(error, this);
    else if (!refusal.isEmpty())
        sd::ShowWarning(QStringLiteral("病例已删除，图像文件未删除：") + refusal, QStringLiteral("删除病例"),
                        this);
    // The result is read again with the statement that found it.
    loadResult(currentRow());
}

void Tbingliselectform::TogglePathologyEditing() {
    // The save button's enabled state doubles as the memory of the switch, so text and button must
    // be changed together.
    const bool on = !m_pathologySave->isEnabled();
    m_pathologyMemo->setEnabled(on);
    m_pathologySave->setEnabled(on);
    sd::ShowMessage(
        on ? QStringLiteral("已取得编辑病理诊断的权限!") : QStringLiteral("没有编辑病理诊断的权限!"), this);
}

void Tbingliselectform::bl_SaveClick() {
    const int row = currentRow();
    if (row < 0)
        return;
    const int studyId = m_model->value(row, QStringLiteral("StudyID")).toInt();
    // A missing id converts to 0. SavePathologyDiagnosis answers true for 0 and -1 without
    // writing, so without this test the success message would appear although nothing was saved.
    if (studyId == 0 || studyId == -1)
        return;
    QString error;
    qint64 version = -1;
    if (!SavePathologyDiagnosis(
            MainDb(),
            RowClaim(studyId, mainSettings().ThisRoomName, studyId == m_studyId ? m_studyVersion : -1),
            m_pathologyMemo->toPlainText(), &error, &version)) {
        sd::ShowStandardError(error, this);
        return;
    }
    // The save moved the case to a new version; the row has to follow, or the next write from this
    // window would be refused as stale.
    if (studyId == m_studyId) {
        m_studyVersion = version;
        m_rowPathology = m_pathologyMemo->toPlainText();
    }
    sd::ShowMessage(QStringLiteral("保存成功!"), this);
}

void Tbingliselectform::BtExporttoExcelClick() {
    Busy busy(m_busy);
    if (!busy.entered)
        return;
    // The notice only follows a written file; a refusal or a cancelled dialog says nothing.
    if (ExportGridToExcel())
        sd::ShowMessage(QStringLiteral("导出完成"), this);
}

// Returns true only when the workbook was written; each cancelled question gives false without an
// error message.
bool Tbingliselectform::ExportGridToExcel() {
    const int found = m_model->rows().Found();
    if (found > kWorkbookRowLimit &&
        !sd::AskYesNo(QStringLiteral("需要导出的数据过大，Excel最大只能容纳65536行,是否还要继续？"),
                      QStringLiteral("询问"), this))
        return false;
    const QString chosen = sd::prompts().saveFile(this, QStringLiteral("导出到Excel"), QString(),
                                                  QStringLiteral("Excel文件(*.xlsx)"));
    if (chosen.isEmpty())
        return false;
    const QString file = WorkbookFileName(chosen);
    // Asked about the final name: when the operator typed a name without the ending, the file
    // dialog had not seen the file that will really be replaced.
    if (QFileInfo::exists(file) &&
        !sd::AskYesNo(QStringLiteral("该文件已经存在，要覆盖吗？"), QStringLiteral("询问"), this))
        return false;
    // titles, fields and columns run in parallel, one entry per visible column: columns serves the
    // rows in memory, fields the rows read again from the database.
    QStringList titles, fields;
    QList<int> columns;
    for (int c = 0; c < m_model->columnCount(); ++c)
        if (!m_grid->isColumnHidden(c)) {
            columns << c;
            titles << m_model->plainTitle(c);
            fields << m_model->rows().Fields()[c];
        }
    const int rows = m_model->rowCount();
    // The title row takes one of the 65536 rows, leaving 65535 for cases: 70000 found gives a
    // count of 65535, 120 found gives 120.
    const int count = qMin(qMax(found, rows), kWorkbookRowLimit - 1);

    // A borderless bar in the screen's centre follows the rows written.
    auto* progress = new QWidget(this, Qt::Tool | Qt::FramelessWindowHint);
    progress->setObjectName(QStringLiteral("ExportProgress"));
    progress->setWindowModality(Qt::ApplicationModal);
    progress->setFixedSize(260, 30);
    auto* bar = new QProgressBar(progress);
    bar->setObjectName(QStringLiteral("ExportProgressBar"));
    bar->setGeometry(5, 5, 250, 20);
    // At least 1, because a progress bar with the range 0 to 0 shows an endless busy display
    // instead of an empty bar.
    bar->setRange(0, qMax(count, 1));
    bar->setValue(0);
    if (QScreen* s = QGuiApplication::primaryScreen())
        progress->move(s->geometry().center() - QPoint(130, 15));
    progress->show();
    // Events are processed after row 1 and then at rows 64, 128 and so on, enough to repaint the
    // bar without slowing each row. User input is held back, so no click can change the list
    // during the export.
    const auto step = [bar](int written) {
        bar->setValue(written);
        if (written == 1 || written % 64 == 0)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    bool ok = false;
    // The list holds at most 5000 cases, so a larger result comes from the database. A title sort
    // exists only in memory and is not part of m_statement, so it has no effect on this path.
    if (found > rows) {
        // More cases than the list holds: they are read again, one at a time, as the rows are written.
        ok = ExportSearchToWorkbook(MainDb(), m_statement, fields, file, titles, &error, step);
    } else {
        // The next row to hand out, kept across the calls of the function below. These rows appear
        // as the grid shows them: in the sorted order and with date-times cut to the minute.
        int r = 0;
        ok = ExportRowsToWorkbook(
            file, titles,
            [&](QStringList* line, QString*) {
                if (r >= rows)
                    return false;
                for (int c : columns)
                    *line << m_model->index(r, c).data().toString();
                ++r;
                return true;
            },
            &error, step);
    }
    // Cursor and progress window go before any message: the window is application modal and would
    // otherwise stand in the way of the error dialog.
    QApplication::restoreOverrideCursor();
    delete progress;
    if (!ok) {
        DayLogWrite(QStringLiteral("导出到Excel出错:") + error);
        sd::ShowError(error, QString(), this);
    }
    return ok;
}

// The single archive window, created without a parent at the first call, which also runs
// FormCreate's database reads; later calls return the same one while it exists.
Tbingliselectform* bingliselectform() {
    if (!g_window)
        g_window = new Tbingliselectform;
    return g_window;
}

// Gives the same window as a plain QObject, so a caller can have it created without knowing its
// class.
QObject* CreateCaseArchiveWindow() {
    return bingliselectform();
}
