/*
 * Searches the stored cases, lists them in a grid and lets the operator open, delete, export and
 * partly edit them. A search turns the criteria boxes into one statement, runs it on
 * dm->QueryBaList and copies the result into the grid's model, so sorting and edited values touch
 * only that copy. Whichever row becomes current sets m_studyId and m_studyVersion, and writes
 * claim the row with that pair. A second set, m_memoStudyId with its version and texts, describes
 * the row whose memos are open for editing. Showing the window refills lists, reads the sort key
 * and then searches; hiding it writes pending memo edits and the sort key.
 */
#include "shell/bingliselectform.h"

#include "core/daylog.h"
#include "core/db/routines.h"
#include "core/dm.h"
#include "core/examinhand.h"
#include "core/mainvalues.h"
#include "core/rights.h"
#include "core/texttarget.h"
#include "core/routines.h"
#include "core/workstation.h"
#include "patients/daylist.h"
#include "platform/seams.h"
#include "reports/ownedwindow.h"
#include "reports/reportviewform.h"
#include "shell/notavailable.h"
#include "shell/pathologylist.h"
#include "shell/rowcopymodel.h"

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

// The listed cases, copied from QueryBaList; sorted in memory by a title click.
class CaseArchiveModel : public TitledRowCopyModel {
public:
    using TitledRowCopyModel::TitledRowCopyModel;

    // Runs as one model reset, so the views never see new rows under old titles. The reset also
    // drops the grid's current row without a row-change signal, so the caller has to choose a row
    // again.
    void load(RecordSet& set, const QList<QPair<QString, QString>>& siteTitles) {
        beginResetModel();
        copyTitledRows(set);
        // The site's titles go over the ones copied with the rows, so this has to follow
        // copyTitledRows. A title for a field the result does not contain is skipped.
        for (const auto& [field, title] : siteTitles)
            if (const int i = fieldIndex(field); i >= 0)
                m_titles[i] = title;
        endResetModel();
    }
    QVariant data(const QModelIndex& index, int role) const override {
        // Every second row on a light grey; the selection's colours come from the grid's style.
        if (role == Qt::BackgroundRole && index.isValid() && index.row() % 2 == 1)
            return QColor(234, 235, 238);
        // The stripe colour above is fixed, so the text colour is fixed with it instead of coming
        // from the palette.
        if (role == Qt::ForegroundRole && index.isValid())
            return QColor(Qt::black);
        return RowCopyModel::data(index, role);
    }
    // The title without the sort mark.
    QString plainTitle(int column) const {
        // value() returns a copy, and an empty string for a column out of range, so the arrows are
        // removed here without changing the header itself: "姓名↑" comes back as "姓名".
        return m_titles.value(column).remove(QStringLiteral("↑")).remove(QStringLiteral("↓")).trimmed();
    }
    // A value written to the database, shown without reading the result again.
    void setValue(int row, const QString& field, const QVariant& v) {
        // A row of -1 or a field the result lacks is ignored. writeMemoEdits depends on this: it
        // passes on what rowOf returned even when the edited case is no longer listed.
        const int i = fieldIndex(field);
        if (row < 0 || row >= m_rows.size() || i < 0)
            return;
        m_rows[row][i] = v;
        Q_EMIT dataChanged(index(row, i), index(row, i));
    }
};

namespace {

// Returns the pointer it was given, typed as before, so a widget is made, named and stored in one
// expression. The names matter at run time: eventFilter hands a box's object name to the phrase
// pad.
template <class T> T* named(T* w, const char* name) {
    w->setObjectName(QString::fromUtf8(name));
    return w;
}

// Replaces the items but keeps what an editable box shows, even a text that is not in the new
// list. In a box that is not editable setEditText does nothing, so it ends with no choice.
void fill(QComboBox* box, const QStringList& items) {
    const QString text = box->currentText();
    box->clear();
    box->addItems(items);
    // Adding items to an empty box makes the first one current. That choice is taken away before
    // the kept text goes back, otherwise a box that was blank would come out holding the first
    // item.
    box->setCurrentIndex(-1);
    box->setEditText(text);
}

// Prefers a real list entry. A text that is not listed is typed into an editable box, while a
// fixed list is left without a choice rather than on its old one.
void setBoxText(QComboBox* box, const QString& text) {
    const int i = box->findText(text);
    if (i >= 0)
        box->setCurrentIndex(i);
    else if (box->isEditable())
        box->setEditText(text);
    else
        box->setCurrentIndex(-1);
}

// Guards a handler against being entered again while one of its message boxes runs an event loop.
// The first Busy finds the flag false and gets entered = true; a nested one finds it true, gets
// entered = false, and its handler returns. Only the first clears the flag on leaving, so the
// nested return does not unlock the outer call. The member order matters: entered is read before
// the body sets the flag.
struct Busy {
    bool& flag;
    bool entered;
    explicit Busy(bool& f) : flag(f), entered(!f) { flag = true; }
    ~Busy() {
        if (entered)
            flag = false;
    }
};

// Turns null by itself when the window is destroyed, so bingliselectform() then makes a new one
// instead of returning a dangling pointer.
QPointer<Tbingliselectform> g_window;

} // namespace

// build() has to come first, because FormCreate fills the boxes it makes.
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
    // Visibility is set on the action that addWidget returns, because a toolbar shows and hides an
    // embedded widget through its action; hiding the button itself would not last.
    auto button = [&](const char* name, const QString& text, bool visible = true) {
        auto* b = named(new QToolButton(bar), name);
        b->setText(text);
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
    connect(requisitions, &QToolButton::clicked, this,
            [this] {
                if (CheckRight(Right::Browse, this))
                    ShowModalNow(SQD_BLForm(this));
            });
    auto* reportMenu = named(new QMenu(this), "PopupMenu_Report");
    QMenu* regular = reportMenu->addMenu(QStringLiteral("常规报表"));
    QAction* printList = regular->addAction(QStringLiteral("打印常规报表"));
    printList->setObjectName(QStringLiteral("PrintListReport"));
    // The dates are read when the action fires, so they belong to the latest search and not to the
    // moment the menu was built. The design action below works the same way.
    connect(printList, &QAction::triggered, this,
            [this] { PrintArchiveListReport(this, m_listedFrom, m_listedTo); });
    QAction* designList = regular->addAction(QStringLiteral("设计常规报表"));
    designList->setObjectName(QStringLiteral("DesignListReport"));
    connect(designList, &QAction::triggered, this,
            [this] { DesignArchiveListReport(this, m_listedFrom, m_listedTo); });
    // Below its button, wherever the pointer is (a key press or the accessibility bridge).
    connect(report, &QToolButton::clicked, this, [reportMenu, report] {
        reportMenu->popup(report->mapToGlobal(QPoint(0, report->height())));
    });

    // The criteria.
    auto* criteria = named(new QGroupBox(this), "GB_Criteria");
    auto* g = new QGridLayout(criteria);
    int cell = 0;
    // Lays six criteria on a line, each taking a label column and a widget column. The dates come
    // at cell 18: row 3, label in column 0, and with span 2 the widget covers columns 1 to 3. The
    // cell then moves to 20, so the order buttons start at column 4 of the same row. A span is not
    // wrapped, so a wide entry must fit into what is left of its line.
    auto place = [&](const QString& label, QWidget* w, int span = 1) {
        const int row = cell / 6, col = (cell % 6) * 2;
        g->addWidget(new QLabel(label, criteria), row, col);
        g->addWidget(w, row, col + 1, 1, span * 2 - 1);
        cell += span;
    };
    auto edit = [&](const char* name) { return named(new QLineEdit(criteria), name); };
    auto combo = [&](const char* name, bool editable, const QStringList& items = {}) {
        auto* c = named(new QComboBox(criteria), name);
        c->setEditable(editable);
        c->addItems(items);
        // Without this a fixed list would start on its first item and narrow the first search by
        // it.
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
    // The validators limit typing only; setText goes past them, and an emptied box is still
    // accepted as unfinished input. Criteria() can therefore hand on an empty age.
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
        // The tooltip is more than a hint: eventFilter reads it back and passes it to the phrase
        // pad, so rewording it changes what the pad is asked for.
        e->setToolTip(QString::fromUtf8(hint));
        e->installEventFilter(this);
        RegisterTextTarget(this, e, TextTargetKind::Edit);
    }
    for (QLineEdit* e : {m_ageMin, m_ageMax})
        e->installEventFilter(this);
    m_preset = combo("CbxDpSelect", false, CaseArchivePresets());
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
    // Adding both buttons to this layout gives them the same parent, which makes them exclude each
    // other. That is why the search need only look at m_asc.
    orderRow->addWidget(m_asc);
    orderRow->addWidget(m_desc);
    auto* run = named(new QPushButton(QStringLiteral("查询"), criteria), "RzBitBtn1");
    orderRow->addWidget(run);
    connect(run, &QPushButton::clicked, this, &Tbingliselectform::RzToolButton4Click);
    // Connected only now, after index 0 was chosen above, when the two date boxes did not exist
    // yet. The first range is therefore set by the direct call to SetDpQuJuJian in FormCreate.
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
    // Must stay ahead of the connection to selectionModel() below: setModel gives the view a new
    // selection model, and a connection made earlier would listen to the old one.
    m_grid->setModel(m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setStyleSheet(QStringLiteral("QTableView::item:selected { background: yellow; color: red; }"));
    m_grid->horizontalHeader()->setSectionsClickable(true);
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &Tbingliselectform::RzDBGrid1TitleClick);
    // Clicking the row that is already current raises no currentRowChanged. This connection covers
    // that case, so the click still reads the row afresh from the database.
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
    // These two stay read-only until RichCopyClick has stored plain texts for the row, and
    // endMemoEditing locks them again.
    m_shownFindings = memo("DBMemo_SJ", true);
    m_shownDiagnosis = memo("DBMemo_ZD", true);
    m_pathologyMemo = memo("Memo_BL", false);
    // Starts locked together with its save button; a double click on the label beside it goes
    // through eventFilter to TogglePathologyEditing, which switches both.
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
    // Hidden until a double click on the findings label; showRowMemos fills its views all the
    // same, so they are up to date when the group appears.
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
    // A department stored for this host wins over the workstation's value. An empty one or a
    // failed lookup keeps that value, and the error is only logged, so the window is still made.
    try {
        if (const QString d = ReadHostDepartment(MainDb()); !d.isEmpty())
            department = d;
    } catch (const LookupError& e) {
        DayLogWrite(QStringLiteral("病案管理读取科室出错:") + QString::fromUtf8(e.what()));
    }
    m_lists = ReadCaseArchiveLists(MainDb(), department);
    fill(m_examType, m_lists.examTypes);
    fill(m_department, m_lists.departments);
    m_department->setCurrentIndex(-1);
    fill(m_examDoctor, m_lists.examDoctors);
    fill(m_site, m_lists.sites);
    // After fill, which keeps whatever text the box had. FormShow later changes the site to this
    // room, so this value matters only until the first showing.
    setBoxText(m_site, QStringLiteral("全部"));
    m_ageMin->setText(QStringLiteral("0"));
    m_ageMax->setText(QStringLiteral("100"));
    SetDpQuJuJian();
}

// Runs at each real showing and on a double click on the status bar. It rereads the examination
// types and sites and sets those two boxes back to this room and the current type, over anything
// typed there. The other criteria keep their values from the last use.
void Tbingliselectform::FormShow() {
    const QSqlDatabase db = MainDb();
    ReadCaseArchiveShowLists(db, stationValues().WorkstationDepartment,
                             ReadEnabledExamTypes(db, stationValues().StationRoomName), m_lists);
    fill(m_examType, m_lists.examTypes);
    fill(m_site, m_lists.sites);
    // Has to follow the fills, which would otherwise put the previous text back.
    setBoxText(m_site, mainSettings().ThisRoomName);
    setBoxText(m_examType, examTypeValues().CurrentExamType);
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect all = s->geometry();
        setGeometry(all.x(), all.y(), all.width(), all.height() - TaskbarHeight());
    }
    // Read before showEvent starts its search, because the statement is built with this key.
    // FormHide stores it again.
    m_key = ReadCaseArchiveSortKey();
}

void Tbingliselectform::FormHide() {
    WriteCaseArchiveSortKey(m_key);
}

void Tbingliselectform::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // A spontaneous show comes from the window system, such as restoring a minimised window. It
    // must not reset the criteria or replace the list the operator is working with.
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
    // The edits above are written on every hide, including one by the window system; the sort key
    // is stored only when the program itself hides the window.
    QDialog::hideEvent(e);
    if (!e->spontaneous())
        FormHide();
}

bool Tbingliselectform::eventFilter(QObject* watched, QEvent* event) {
    // Each double click handled here returns true, so the widget does not also act on it, for
    // instance by selecting a word in the criterion box.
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
            OpenPhrasePad({this, box->objectName(), box->toolTip(), {}});
            return true;
        }
        if (qobject_cast<QStatusBar*>(watched)) {
            // Rereads lists and resets site and type, but does not search: the listed rows stay
            // until the next query.
            FormShow();
            return true;
        }
    }
    // Done on release because the press places the caret and would drop a selection made earlier.
    // The event still goes on to the box.
    if (event->type() == QEvent::MouseButtonRelease && (watched == m_ageMin || watched == m_ageMax))
        static_cast<QLineEdit*>(watched)->selectAll();
    return QDialog::eventFilter(watched, event);
}

// Takes the boxes as they stand, typed text included. Nothing is trimmed, checked or converted
// here, and the ages stay strings, so MakeCaseArchiveStatement has to cope with blanks.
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

void Tbingliselectform::SetDpQuJuJian() {
    QDate from, to;
    // A preset without a range of its own returns false and leaves both dates alone, so dates set
    // by hand survive choosing it.
    if (CaseArchivePresetRange(m_preset->currentText(), sd::Now().date(), &from, &to)) {
        m_from->setDate(from);
        m_to->setDate(to);
    }
}

void Tbingliselectform::sq_songjiankeishiChange() {
    const QString dept = m_department->currentText();
    m_sendingDoctor->clear();
    // Clearing the criteria or refilling the list leaves the department blank, and that also lands
    // here. The test then saves a query and leaves the doctor list empty.
    if (m_lists.departments.contains(dept))
        m_sendingDoctor->addItems(ReadDepartmentDoctors(MainDb(), dept));
    // addItems has just made the first doctor current; left so, the next search would be limited
    // to that doctor without the operator having chosen one.
    m_sendingDoctor->setCurrentIndex(-1);
}

// Runs the criteria as a new query and reloads the grid from it. It is reached from both search
// buttons and from showEvent, and does nothing while the data module does not exist.
void Tbingliselectform::RzToolButton4Click() {
    if (!dm)
        return;
    RecordSet& set = dm->QueryBaList;
    set.Close();
    const CaseArchiveCriteria c = Criteria();
    const CaseArchiveStatement st = MakeCaseArchiveStatement(c, m_key, m_asc->isChecked());
    // The list report names the days of the rows it lists, not dates changed since.
    m_listedFrom = c.from;
    m_listedTo = c.to;
    // Only the statement text is logged; st.values, passed separately to Open, is not.
    DayLogWrite(QStringLiteral("病案管理查询SQL:\n") + st.sql);
    QString error;
    const bool ok = set.Open(st.sql, st.values, &error);
    if (!ok)
        set.Close();
    // Also done after a failure, with the set closed again, so rows of the previous search do not
    // stay listed under the new dates. It comes before the error box, which keeps the window
    // painting while it is open.
    loadResult();
    if (!ok) {
        m_info->clear();
        sd::ShowStandardError(error, this);
        return;
    }
    m_info->setText(CaseArchiveCountText(set.RecordCount()));
}

void Tbingliselectform::loadResult() {
    // Cleared first because an empty result selects no row and sends no row change, which would
    // leave the id of a case that is no longer listed. With rows, setCurrentIndex below leads
    // through RzDBGrid1CellClick, which sets the id of the first one.
    m_studyId = -1;
    m_model->load(dm->QueryBaList, ReadColumnTitles(MainDb(), QStringLiteral("病案管理")));
    if (m_model->rowCount() > 0)
        m_grid->setCurrentIndex(m_model->index(0, 0));
    showRowMemos(currentRow());
}

// Puts the criteria back to their defaults without searching, so the grid keeps its rows until the
// next query.
void Tbingliselectform::RzToolButton7Click() {
    // Editable combo boxes and date boxes contain line edits of their own, and findChildren
    // returns those too. They are passed over: the combo boxes are reset below, and emptying a
    // date box's inner edit would only disturb its date.
    for (QLineEdit* e : findChildren<QLineEdit*>())
        if (!qobject_cast<QComboBox*>(e->parentWidget()) &&
            !qobject_cast<QAbstractSpinBox*>(e->parentWidget()))
            e->clear();
    for (QComboBox* c : findChildren<QComboBox*>())
        if (c != m_preset) {
            c->setCurrentIndex(-1);
            if (c->isEditable())
                c->setEditText(QString());
        }
    // These defaults must follow the loops, which have just blanked the same boxes. The preset was
    // left out, so SetDpQuJuJian restores the range of the preset still chosen.
    m_ageMin->setText(QStringLiteral("0"));
    m_ageMax->setText(QStringLiteral("100"));
    SetDpQuJuJian();
    setBoxText(m_examType, examTypeValues().CurrentExamType);
    setBoxText(m_site, QStringLiteral("全部"));
}

// Gives -1 both when nothing is current and when the index lies outside the rows now loaded, so
// callers need a single test.
int Tbingliselectform::currentRow() const {
    const int row = m_grid->currentIndex().row();
    return row >= 0 && row < m_model->rowCount() ? row : -1;
}

QVariant Tbingliselectform::currentValue(const QString& field) const {
    return m_model->value(currentRow(), field);
}

void Tbingliselectform::showRowMemos(int row) {
    const QString findings = m_model->value(row, QStringLiteral("内镜所见")).toString();
    const QString diagnosis = m_model->value(row, QStringLiteral("镜下诊断")).toString();
    m_shownFindings->setPlainText(findings);
    m_shownDiagnosis->setPlainText(diagnosis);
    // The stored texts may be rich text; the views show them as such.
    m_richFindings->setText(findings);
    m_richDiagnosis->setText(diagnosis);
}

void Tbingliselectform::ToggleRichEdit() {
    m_richGroup->setVisible(!m_richGroup->isVisible());
}

// Turns the stored texts of the current row into plain text, saves them and opens the two memos
// for editing. A stored "<b>x</b>" is written back as "x", so its formatting is given up.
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
    // The claim carries the version read when the row became current, so a row saved elsewhere
    // since is refused. On failure nothing below runs, and the memos and the grid keep the old
    // texts.
    if (!WriteStudyColumns(MainDb(), RowClaim(m_studyId, mainSettings().ThisRoomName, m_studyVersion),
                           {QStringLiteral("内镜所见"), QStringLiteral("镜下诊断")}, {findings, diagnosis},
                           &error, &version)) {
        sd::ShowStandardError(error, this);
        return;
    }
    // Both versions describe the same row here. Each has to take the raised number, or the next
    // write through either would be refused as out of date.
    m_studyVersion = m_memoVersion = version;
    m_shownFindings->setPlainText(findings);
    m_shownDiagnosis->setPlainText(diagnosis);
    m_model->setValue(row, QStringLiteral("内镜所见"), findings);
    m_model->setValue(row, QStringLiteral("镜下诊断"), diagnosis);
    // From here the row counts as being edited. The two texts are the baseline that writeMemoEdits
    // compares with to tell whether anything was typed.
    m_memoStudyId = m_studyId;
    m_memoFindings = findings;
    m_memoDiagnosis = diagnosis;
    m_shownFindings->setReadOnly(false);
    m_shownDiagnosis->setReadOnly(false);
}

// True means the caller may leave the row: nothing is being edited, nothing changed, or the write
// went through. False means the write failed, and the edited row, its baseline and the typed texts
// are kept for another try.
bool Tbingliselectform::writeMemoEdits() {
    if (m_memoStudyId <= 0)
        return true;
    const QString findings = m_shownFindings->toPlainText();
    const QString diagnosis = m_shownDiagnosis->toPlainText();
    // Unchanged texts are not written, so merely looking at the row does not raise its version and
    // make another room's save fail.
    if (findings == m_memoFindings && diagnosis == m_memoDiagnosis)
        return true;
    QString error;
    qint64 version = -1;
    if (!WriteStudyColumns(MainDb(), RowClaim(m_memoStudyId, mainSettings().ThisRoomName, m_memoVersion),
                           {QStringLiteral("内镜所见"), QStringLiteral("镜下诊断")}, {findings, diagnosis},
                           &error, &version)) {
        sd::ShowStandardError(error, this);
        // Written elsewhere since it was read (no room holds it now): the operator has been told, so
        // the next try writes the typed texts over the newer ones instead of refusing for ever.
        if (error == StaleSaveText(QString())) {
            // With an empty column list only the version is fetched; it goes straight into
            // m_memoVersion, which the next claim uses.
            QVariantList none;
            ReadStudyColumns(MainDb(), m_memoStudyId, {}, &none, &m_memoVersion);
        }
        return false;
    }
    m_memoVersion = version;
    // When the edited row is also the current one, its other version must follow, since
    // bl_SaveClick claims the row with m_studyVersion.
    if (m_studyId == m_memoStudyId)
        m_studyVersion = version;
    m_memoFindings = findings;
    m_memoDiagnosis = diagnosis;
    // Found by id, because a sort or a new search may have moved the row since editing began. If
    // it is no longer listed, the two setValue calls do nothing.
    const int row = m_model->rowOf(QStringLiteral("studyid"), QString::number(m_memoStudyId));
    m_model->setValue(row, QStringLiteral("内镜所见"), findings);
    m_model->setValue(row, QStringLiteral("镜下诊断"), diagnosis);
    return true;
}

// Called only after writeMemoEdits has returned true, because it forgets which row the memos
// belong to and a later write would then find nothing to do.
void Tbingliselectform::endMemoEditing() {
    m_memoStudyId = -1;
    m_shownFindings->setReadOnly(true);
    m_shownDiagnosis->setReadOnly(true);
}

// Makes a row the current case: writes the edits of the row being left, keeps the new id and
// version, and refreshes the texts. Both the click and the row-change signal come here, so one
// click on another row may run it twice.
void Tbingliselectform::RzDBGrid1CellClick(int row) {
    if (row < 0 || row >= m_model->rowCount())
        return;
    const QVariant id = m_model->value(row, QStringLiteral("studyid"));
    if (m_memoStudyId > 0 && (!id.isValid() || id.toInt() != m_memoStudyId)) {
        // Leaving the row whose texts are being edited: they are written first, and a failed write
        // keeps the row and the typed texts.
        if (!writeMemoEdits()) {
            const int back = m_model->rowOf(QStringLiteral("studyid"), QString::number(m_memoStudyId));
            if (back >= 0) {
                // Without the block, moving the current row back would send currentRowChanged and
                // enter this method again in the middle of the refusal.
                const QSignalBlocker block(m_grid->selectionModel());
                m_grid->setCurrentIndex(m_model->index(back, 0));
                m_grid->selectRow(back);
            }
            return;
        }
        endMemoEditing();
    }
    // Set only after the edits of the old row are written, because writeMemoEdits compares
    // m_studyId with the edited row to keep both versions in step.
    m_studyId = id.isValid() ? id.toInt() : -1;
    // The texts the archive may write back, and the version they are at, read now in one statement:
    // the list may be older than the row.
    m_studyVersion = -1;
    const QStringList texts = {QStringLiteral("内镜所见"), QStringLiteral("镜下诊断"), QStringLiteral("病理诊断")};
    QVariantList fresh;
    if (m_studyId > 0 && ReadStudyColumns(MainDb(), m_studyId, texts, &fresh, &m_studyVersion))
        for (int i = 0; i < texts.size(); ++i)
            m_model->setValue(row, texts[i], fresh[i]);
    // After the refresh above, so the memos show what the database holds now; if the read failed
    // they show the listed values.
    showRowMemos(row);
    m_pathologyMemo->clear();
    const QString bl = m_model->value(row, QStringLiteral("病理诊断")).toString();
    if (!bl.isEmpty())
        m_pathologyMemo->setPlainText(bl);
}

void Tbingliselectform::RzDBGrid1TitleClick(int column) {
    if (dm && dm->QueryBaList.IsOpen())
        m_model->sortByTitle(column);
}

void Tbingliselectform::RzToolButton1Click() {
    Busy busy(m_busy);
    // Both the button and a double click in the grid lead here, and the message below runs an
    // event loop, so a second call can arrive during the first. It ends at this test.
    if (!busy.entered)
        return;
    const int row = currentRow();
    if (row < 0)
        return;
    QString reason;
    // Tested at the moment of opening, because another room may have taken the case since it was
    // listed. The reason filled in here is shown to the operator and the window stays open.
    if (IsLockedByOtherRoom(MainDb(), mainSettings().ThisRoomName, m_studyId, &reason)) {
        sd::ShowMessage(QStringLiteral("此病人无法打开，原因:") + reason, this);
        return;
    }
    const QString accnu = currentValue(QStringLiteral("档案号")).toString().trimmed();
    if (accnu.isEmpty())
        return;
    // The host gets the case before accept() closes the window. Without a host the window just
    // closes.
    if (m_host)
        m_host->OpenArchivedCase(accnu, m_studyId);
    accept();
}

void Tbingliselectform::RzToolButton2Click() {
    Busy busy(m_busy);
    if (!busy.entered)
        return;
    if (!CheckRight(Right::Delete, this))
        return;
    if (m_deleteAlert->isChecked() &&
        !sd::AskYesNo(QStringLiteral("真的要删除此病例吗?"), QStringLiteral("删除病例"), this,
                      QMessageBox::Information))
        return;
    // Looked at after the question is answered, so the case deleted is the row that is current at
    // that point.
    if (!dm || !dm->QueryBaList.IsOpen() || currentRow() < 0)
        return;
    const QString imageDir = currentValue(QStringLiteral("ImageDir")).toString().trimmed();
    const int studyId = currentValue(QStringLiteral("StudyId")).toInt();
    CaseFolderDeletion deletion;
    deletion.deleteFolder = m_deleteFolder->isChecked();
    deletion.localRoot = stationValues().TSavePath.local;
    deletion.room = mainSettings().ThisRoomName;
    QString error, refusal;
    // Two outcomes are reported apart. A false return is an error of the deletion itself; true
    // with a refusal text means the case is deleted but its image files were kept, which the
    // operator only learns from this warning.
    if (!DeleteArchivedCase(MainDb(), studyId, imageDir, deletion, this, &error, &refusal))
        sd::ShowStandardError(error, this);
    else if (!refusal.isEmpty())
        sd::ShowWarning(QStringLiteral("病例已删除，图像文件未删除：") + refusal, QStringLiteral("删除病例"), this);
    // The result is read again with the statement that found it.
    if (!dm->QueryBaList.Refresh(&error))
        sd::ShowStandardError(error, this);
    // Reloading makes the first row current, not the neighbour of the deleted one.
    loadResult();
    m_info->setText(CaseArchiveCountText(dm->QueryBaList.RecordCount()));
}

void Tbingliselectform::TogglePathologyEditing() {
    // The save button's enabled state is the only record of the mode. It starts disabled, so the
    // first double click unlocks memo and button and the second locks both.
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
    if (studyId == 0 || studyId == -1)
        return;
    QString error;
    qint64 version = -1;
    // The kept version belongs to m_studyId, so it is used only when the grid's row is that same
    // case; for another row -1 is passed instead of a version read from a different case.
    if (!SavePathologyDiagnosis(MainDb(),
                                RowClaim(studyId, mainSettings().ThisRoomName,
                                         studyId == m_studyId ? m_studyVersion : -1),
                                m_pathologyMemo->toPlainText(), &error, &version)) {
        sd::ShowStandardError(error, this);
        return;
    }
    if (studyId == m_studyId)
        m_studyVersion = version;
    if (dm)
        dm->QueryBaList.Refresh(&error);
    const int keep = row;
    m_model->load(dm->QueryBaList, ReadColumnTitles(MainDb(), QStringLiteral("病案管理")));
    if (keep < m_model->rowCount())
        m_grid->setCurrentIndex(m_model->index(keep, 0));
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

// Returns true only when the file was written. Declining either question, cancelling the file
// dialog or a failed export gives false, which keeps the caller's notice back.
bool Tbingliselectform::ExportGridToExcel() {
    const int rows = m_model->rowCount();
    if (rows > kWorkbookRowLimit &&
        !sd::AskYesNo(QStringLiteral("需要导出的数据过大，Excel最大只能容纳65536行,是否还要继续？"),
                      QStringLiteral("询问"), this))
        return false;
    const QString chosen = sd::prompts().saveFile(this, QStringLiteral("导出到Excel"), QString(),
                                                  QStringLiteral("Excel文件(*.xlsx)"));
    if (chosen.isEmpty())
        return false;
    // The name is settled before the existence test, so the overwrite question is about the file
    // that will really be written.
    const QString file = WorkbookFileName(chosen);
    if (QFileInfo::exists(file) &&
        !sd::AskYesNo(QStringLiteral("该文件已经存在，要覆盖吗？"), QStringLiteral("询问"), this))
        return false;
    QStringList titles;
    QList<int> columns;
    // Hidden columns are left out. Titles and column numbers are collected side by side, so each
    // cell below lands under its own title.
    for (int c = 0; c < m_model->columnCount(); ++c)
        if (!m_grid->isColumnHidden(c)) {
            columns << c;
            titles << m_model->plainTitle(c);
        }
    QList<QStringList> lines;
    // One line of the sheet goes to the titles, which leaves the limit minus one for cases. If the
    // limit is the 65536 named in the question, 70000 listed rows give 65535 exported ones.
    const int count = qMin(rows, kWorkbookRowLimit - 1);
    lines.reserve(count);
    for (int r = 0; r < count; ++r) {
        QStringList line;
        // Uses the display text, so the sheet holds what the grid shows, in the grid's present
        // sort order.
        for (int c : columns)
            line << m_model->index(r, c).data().toString();
        lines << line;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    const bool ok = ExportRowsToWorkbook(file, titles, lines, &error);
    // Restored before any message appears, otherwise the error box would open under the wait
    // cursor.
    QApplication::restoreOverrideCursor();
    if (!ok) {
        DayLogWrite(QStringLiteral("导出到Excel出错:") + error);
        sd::ShowError(error, QString(), this);
    }
    return ok;
}

// Makes the window on first use and returns the same one afterwards, so criteria and list survive
// closing. It has no parent that would delete it.
Tbingliselectform* bingliselectform() {
    if (!g_window)
        g_window = new Tbingliselectform;
    return g_window;
}

// Returns the shared window, so a second call does not create another one.
QObject* CreateCaseArchiveWindow() {
    return bingliselectform();
}
