// The main window's day list, its capture and write marks, the capture examination's label and the
// patient form's hand-over to the main window.
#include "core/examinhand.h"
#include "shell/mainwindow/mainform.h"

#include "capture/stillfiles.h"
#include "core/capturepatient.h"
#include "core/daylog.h"
#include "core/db/routines.h"
#include "core/db/schema.h"
#include "core/dm.h"
#include "core/guarded.h"
#include "core/mainvalues.h"
#include "core/paths.h"
#include "core/pubconfig.h"
#include "core/registrationhost.h"
#include "core/rights.h"
#include "core/workstation.h"
#include "patients/daylist.h"
#include "patients/examitems.h"
#include "patients/examnumber.h"
#include "patients/patientform.h"
#include "patients/studyopen.h"
#include "platform/seams.h"
#include "shell/mainwindow/mainpeers.h"
#include "patients/rowcopymodel.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>

// The day list's rows as loaded, titled by the list's column display.
class DayListModel : public RowCopyModel {
public:
    using RowCopyModel::RowCopyModel;

    void load(RecordSet& set, const QList<QPair<QString, QString>>& siteTitles) {
        beginResetModel();
        copyRows(set);
        m_siteTitles = siteTitles;
        endResetModel();
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (o != Qt::Horizontal || role != Qt::DisplayRole || section >= m_fields.size())
            return {};
        return DayListTitle(m_fields[section], m_siteTitles);
    }

private:
    QList<QPair<QString, QString>> m_siteTitles;
};

namespace {

struct StatusPictures {
    QPixmap capSet, capClear, writeSet, writeClear;
};
StatusPictures& statusPictures() {
    static StatusPictures p;
    return p;
}

// Paints the cells by print state and the name cell by the two marks, with their pictures.
class DayListDelegate : public QStyledItemDelegate {
public:
    DayListDelegate(DayListModel* model, QObject* parent) : QStyledItemDelegate(parent), m_model(model) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyledItemDelegate::paint(p, option, index);
        if (!m_model->isOpen())
            return;
        const int row = index.row();
        const bool isName = index.column() == m_model->fieldIndex(QStringLiteral("姓名"));
        const DayListCellStyle st = DayListCellStyleFor(
            index.column(), isName, m_model->value(row, QStringLiteral("打印次数")),
            m_model->value(row, QStringLiteral("capReportstatus")),
            m_model->value(row, QStringLiteral("WeriteReportStatus")), option.state & QStyle::State_Selected);
        if (!st.repaint)
            return;
        p->save();
        p->fillRect(option.rect, st.background);
        p->setPen(st.text);
        QRect textRect = option.rect.adjusted(2, 0, -2, 0);
        const StatusPictures& pics = statusPictures();
        if (st.namePictures) {
            const QPixmap cap = st.capture == MarkPicture::Set     ? pics.capSet
                                : st.capture == MarkPicture::Clear ? pics.capClear
                                                                   : QPixmap();
            const QPixmap wr = st.write == MarkPicture::Set     ? pics.writeSet
                               : st.write == MarkPicture::Clear ? pics.writeClear
                                                                : QPixmap();
            const int capW = pics.capSet.width(), wrW = pics.writeSet.width();
            textRect.setRight(option.rect.right() - capW - wrW - 1);
            const QColor ground(255, 255, 225);
            if (!cap.isNull()) {
                const QRect r(option.rect.right() - 1 - cap.width() + 1, option.rect.top() + 1, cap.width(),
                              cap.height());
                p->fillRect(r, ground);
                p->drawPixmap(r.topLeft(), cap);
            }
            if (!wr.isNull()) {
                const QRect r(option.rect.right() - 1 - capW - wr.width() + 1, option.rect.top() + 1,
                              wr.width(), wr.height());
                p->fillRect(r, ground);
                p->drawPixmap(r.topLeft(), wr);
            }
        }
        p->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, index.data().toString());
        p->restore();
    }

private:
    DayListModel* m_model;
};

QPixmap loadPicture(const QString& name) {
    QPixmap pm;
    pm.load(AppPath(QStringLiteral("resource/") + name));
    return pm;
}

} // namespace

// The main window's side of a registration.
class MainRegistrationHost : public QObject, public RegistrationHost {
public:
    explicit MainRegistrationHost(Tmainform* form) : QObject(form), m_form(form) {}

    void ResetForNewCase() override {
        // Nothing here: the examination still in hand is saved first by the opening of the new
        // one, with what it shows now (its tiles, markers and items), and that opening fills every
        // area from the new examination. Emptying them before would make that save delete the
        // previous examination's report pictures and move its markers.
    }
    bool OpenRegisteredStudy(int studyId, const QString& imageDir) override {
        (void)imageDir; // the opening reads the folder from the row it holds
        // The new examination is opened for work like one chosen in the day list.
        m_form->AfterNewRegistration();
        if (m_form->OpenStudyForWork(studyId)) {
            // A new examination starts with the default captions of the word list.
            m_form->Act_LoadBzItemsExecute();
            m_form->SetDefaultBZTxtIndex();
            m_form->PG_PatientInfo->setCurrentIndex(0);
            SetEditAllowed();
            return true;
        }
        // Refused (another room took it meanwhile, or the database failed): the record is not
        // loaded without the hold; the examination still in hand shows what it showed.
        return false;
    }
    void ReloadOpenStudy(int studyId) override {
        if (!dm)
            return;
        RecordSet& r = dm->PatiengQry;
        QHash<QString, QVariant> before;
        for (const QString& f : r.FieldNames())
            before.insert(f, r.Value(f));
        QString e;
        if (!r.Open(QStringLiteral("SELECT * FROM 检查档案 WHERE StudyId = ?"), {studyId}, &e)) {
            sd::ShowStandardError(e, m_form);
            return;
        }
        // The fields of the columns the correction changed show the stored values; what the operator
        // typed into the others stays (a later save would otherwise write the old registration back).
        QStringList changed;
        for (const QString& f : r.FieldNames())
            if (r.Value(f) != before.value(f))
                changed << f;
        if (!changed.isEmpty())
            m_form->LoadRecordFields(changed);
    }
    void AfterStudyOpened() override {
        // The record save, the template tree and the caption lists come with the examination
        // opening; until then the record shown is the one just written.
        m_form->ReloadTemplateTree();
    }
    void EnableEditing(bool value) override { m_form->EnableEditing(value); }
    void ChangePatientSource(int studyId, const QString& source) override {
        m_form->ChangePatientSource(studyId, source);
    }
    void SendToExternalCapture(const QString& text) override { m_form->m_peers->SendToExternalCapture(text); }
    QString MainCaption() const override { return m_form->windowTitle(); }
    bool Send_LouFeiData(const QString& text) override { return m_form->Send_LouFeiData(text); }
    void SetMainCaption(const QString& caption) override { m_form->setCaption(caption); }
    void LoadTodayList(const QString& room) override { m_form->LoadTodayList(room); }
    bool ChooseDayListRow(const QString& archiveNo) override {
        const int row = m_form->m_dayList->rowOf(QStringLiteral("档案号"), archiveNo);
        if (row < 0)
            return false;
        if (auto* grid = m_form->findChild<QTableView*>(QStringLiteral("DBGrid1")))
            grid->selectRow(row);
        m_form->ChosenAccession = archiveNo;
        m_form->ChosenStudyId = m_form->m_dayList->value(row, QStringLiteral("studyid")).toInt();
        return true;
    }
    bool SetCaptureStatus(const QString& archiveNo, const QString& room) override {
        bool taken = false;
        m_form->SetCaptureStatus(archiveNo, room, &taken);
        return taken;
    }
    bool SetWriteStatus(const QString& archiveNo, const QString& room) override {
        return m_form->SetWriteStatus(archiveNo, room);
    }
    void RefreshCapturePatient() override { m_form->RefreshCapturePatient(); }
    void OpenChosenStudy() override { m_form->DBGrid1DBclick_self(); }
    bool OpenStudyForWriting(int studyId) override { return m_form->OpenStudyForWork(studyId); }
    void CancelRecordChanges() override {
        if (dm)
            dm->PatiengQry.Cancel();
    }
    void OpenSystemSettings(const QString& page, QWidget* parent) override {
        m_form->OpenSystemSetup(page, parent);
    }

private:
    Tmainform* m_form;
};

void Tmainform::wireDayList() {
    auto* grid = findChild<QTableView*>(QStringLiteral("DBGrid1"));
    m_dayList = new DayListModel(this);
    grid->setModel(m_dayList);
    grid->setItemDelegate(new DayListDelegate(m_dayList, grid));
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(grid, &QTableView::clicked, this, &Tmainform::DBGrid1CellClick);
    connect(grid, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
        DBGrid1CellClick(i);
        DBGrid1DblClick();
    });
    auto button = [this](const char* name, void (Tmainform::*handler)()) {
        if (auto* b = findChild<QPushButton*>(QString::fromUtf8(name)))
            connect(b, &QPushButton::clicked, this, handler);
    };
    button("RzBitBtn8", &Tmainform::RzBitBtn8Click);
    button("btscap_CAp", &Tmainform::btscap_CApClick);
    button("btscap_Write", &Tmainform::btscap_WriteClick);
    button("btscap_WC", &Tmainform::btscap_WCClick);
    button("RzBitBtn9", &Tmainform::RzBitBtn9Click);
    auto action = [this](const char* name, void (Tmainform::*handler)()) {
        if (auto* a = findChild<QAction*>(QString::fromUtf8(name)))
            connect(a, &QAction::triggered, this, handler);
    };
    action("TodayLst", &Tmainform::TodayLstExecute);
    action("N_ClearCapWriteStatus", &Tmainform::N_ClearCapWriteStatusClick);
    action("AddPatient", &Tmainform::AddPatientExecute);
    auto* pop = new QMenu(grid);
    pop->setObjectName(QStringLiteral("DayListPopup"));
    QAction* n11 = pop->addAction(QStringLiteral("内部编号减1"));
    n11->setObjectName(QStringLiteral("N11"));
    connect(n11, &QAction::triggered, this, &Tmainform::N11Click);
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, this,
            [grid, pop](const QPoint& at) { pop->popup(grid->viewport()->mapToGlobal(at)); });
    m_registrationHost = new MainRegistrationHost(this);
}

void Tmainform::LoadStatusBitmaps() {
    StatusPictures& p = statusPictures();
    p.capSet = loadPicture(QStringLiteral("红采.bmp"));
    p.capClear = loadPicture(QStringLiteral("灰采.bmp"));
    p.writeSet = loadPicture(QStringLiteral("红写.bmp"));
    p.writeClear = loadPicture(QStringLiteral("灰写.bmp"));
    if (auto* hint = findChild<QLabel*>(QStringLiteral("img_CapHint")))
        hint->setPixmap(p.capSet);
}

void Tmainform::LoadTodayList(const QString& room) {
    auto* grid = findChild<QTableView*>(QStringLiteral("DBGrid1"));
    if (!dm || !m_dayList)
        return;
    QString error;
    if (!OpenRoomTodayList(dm->Qry_TodayLst, database(), room, examTypeValues().CurrentExamType,
                           sd::Now().date(), &error))
        sd::ShowStandardError(error, this);
    m_dayList->load(dm->Qry_TodayLst, ReadColumnTitles(database(), QStringLiteral("当日列表")));
    const int charWidth = grid->fontMetrics().averageCharWidth();
    const QStringList fields = m_dayList->fields();
    for (int i = 0; i < fields.size(); ++i)
        if (const DayListColumn* c = DayListColumnFor(fields[i]))
            grid->setColumnWidth(
                i, c->width * charWidth + 8 +
                       (fields[i] == QStringLiteral("姓名") ? 2 * statusPictures().capSet.width() : 0));
    // The chosen row stays chosen across a reload.
    const int row = m_dayList->rowOf(QStringLiteral("档案号"), ChosenAccession);
    if (row >= 0)
        grid->selectRow(row);
    findChild<QLabel*>(QStringLiteral("LAB_TodayPatientConter"))
        ->setText(TodayCountText(m_dayList->rowCount()));
}

QString Tmainform::SetCaptureStatus(const QString& accnu, const QString& room, bool* taken) {
    QString path, error;
    const bool ok = sp_work_SetCapStatus(database(), accnu, room, &path, &error);
    if (taken)
        *taken = ok;
    if (!ok)
        sd::ShowWarning(error, QStringLiteral("提示"), this);
    return path;
}

bool Tmainform::SetWriteStatus(const QString& accnu, const QString& room) {
    QString error;
    if (sp_work_SetWriteStatus(database(), accnu, room, &error))
        return true;
    sd::ShowWarning(error, QStringLiteral("提示"), this);
    return false;
}

bool Tmainform::ClearStudyMarks(const QString& accnu) {
    QString error;
    if (ClearStudyMarksOf(database(), accnu, mainSettings().ThisRoomName, &error))
        return true;
    sd::ShowWarning(error, QStringLiteral("提示"), this);
    return false;
}

void Tmainform::LoadCapturePatient(TcurrentCapPatientInfo& info) {
    const QString room = mainSettings().ThisRoomName;
    SaveStatementCopy(QStringLiteral("sql/当前采集图像状态.sql"),
                      CapturePatientStatement() + QStringLiteral(" [") + room + QStringLiteral("]"));
    info = ::LoadCapturePatient(database(), room, stationValues().TSavePath.local);
}

void Tmainform::ShowCapturePatient(const TcurrentCapPatientInfo& info) {
    findChild<QLabel*>(QStringLiteral("lbl_CapName"))->setText(info.name);
    findChild<QLabel*>(QStringLiteral("lbl_CapImgcont"))->setText(QString::number(info.pictureCount));
}

void Tmainform::RefreshCapturePatient(bool giveFolder) {
    Guarded(this, QStringLiteral("读取当前采集病人"), [this, giveFolder] {
        TcurrentCapPatientInfo info;
        LoadCapturePatient(info);
        // A capture examination without a folder of its own would file its stills nowhere: it gets
        // one, as the examination in hand does at its opening.
        if (giveFolder && !info.IsEmpty() && info.imageDir.isEmpty() && info.studyId >= 0) {
            QString rel, error;
            if (GiveStudyFolder(database(), RowClaim(info.studyId, mainSettings().ThisRoomName),
                                stationValues().TSavePath.local, sd::Now(), rel, &error)) {
                if (ExamInHand().Holds(info.studyId))
                    ExamInHand().SetFolder(rel);
                LoadCapturePatient(info);
            } else {
                DayLogWrite(QStringLiteral("采集病人的图像文件夹无法建立: ") + error);
            }
        }
        CurrentCapPatient() = info;
    });
    ShowCapturePatient(CurrentCapPatient());
}

TPatientForm* Tmainform::PatientForm() {
    if (!m_patientForm) {
        m_patientForm = new TPatientForm(m_registrationHost, this);
        m_patientForm->PermittedTypes = stationValues().PermittedExamTypes;
    }
    return m_patientForm;
}

void Tmainform::AddPatientExecute() {
    if (!CheckRight(Right::Add, this))
        return;
    ++OpenStudy().OpenedExamCount;
    // The open record's changes are saved first; a failed save keeps it open.
    if (!SaveOpenStudyFirst())
        return;
    TPatientForm* form = PatientForm();
    form->PermittedTypes = stationValues().PermittedExamTypes;
    form->ShowForm(0);
}

void Tmainform::SetDayListPickersToday() {
    const QDate today = sd::Now().date();
    findChild<QDateEdit*>(QStringLiteral("dp_todayLst_Start"))->setDate(today);
    findChild<QDateEdit*>(QStringLiteral("dp_todaylst_end"))->setDate(today);
    m_dayListRange.Set(today, today, today);
}

void Tmainform::FollowTheDate() {
    const QDate today = sd::Now().date();
    if (m_followedDay == today)
        return;
    const bool first = !m_followedDay.isValid();
    m_followedDay = today;
    if (first)
        return;
    DayLogWrite(QStringLiteral("日期已变为 ") + today.toString(Qt::ISODate) +
                QStringLiteral("，刷新当日列表"));
    if (m_dayListRange.Stale(today, findChild<QDateEdit*>(QStringLiteral("dp_todayLst_Start"))->date(),
                             findChild<QDateEdit*>(QStringLiteral("dp_todaylst_end"))->date()))
        SetDayListPickersToday();
    RenewSearchPeriod();
    LoadTodayList(mainSettings().ThisRoomName);
    RefreshCapturePatient();
}

void Tmainform::TodayLstExecute() {
    SetDayListPickersToday();
    PG_Mode->setCurrentWidget(findChild<QWidget*>(QStringLiteral("TB_TadyList")));
    LoadTodayList(mainSettings().ThisRoomName);
}

void Tmainform::RzBitBtn8Click() {
    LoadTodayList(mainSettings().ThisRoomName);
}

void Tmainform::DBGrid1CellClick(const QModelIndex& index) {
    StudyCopy().StudyRegisteredHere = false;
    if (m_dayList && m_dayList->isOpen() && m_dayList->rowCount() > 0 && index.isValid()) {
        ChosenAccession = m_dayList->value(index.row(), QStringLiteral("档案号")).toString().trimmed();
        // The row clicked is what the mark commands open, whatever the list's cursor does later.
        const QVariant id = m_dayList->value(index.row(), QStringLiteral("studyid"));
        ChosenStudyId = id.isValid() && !id.isNull() ? id.toInt() : -1;
        if (dm && dm->Qry_TodayLst.IsOpen())
            dm->Qry_TodayLst.MoveTo(index.row());
    }
}

namespace {
const QString kChooseRowText = QStringLiteral("请先在当日列表中选择一个病人");
// The mark commands show message boxes; a second command meanwhile is dropped, not nested.
struct MarksGuard {
    bool& busy;
    bool entered;
    explicit MarksGuard(bool& b) : busy(b), entered(!b) { busy = true; }
    ~MarksGuard() {
        if (entered)
            busy = false;
    }
};
} // namespace

// "采", "写", "写+采" and the double-click: the capture mark first when asked, then the capture
// examination read again, then the write mark and the opening; a refusal stops the rest.
void Tmainform::markCommand(bool capture, bool write) {
    MarksGuard g(m_marksBusy);
    if (!g.entered || ChosenAccession.isEmpty())
        return;
    const QString room = mainSettings().ThisRoomName;
    if (ChosenStudyId < 0) {
        sd::ShowWarning(QStringLiteral("没有找到要打开的病例。"), QStringLiteral("提示"), this);
        return;
    }
    if (write) {
        // The marks and the opening are one step, keyed by the StudyId of the row clicked.
        OpenStudyForWork(ChosenStudyId, capture);
    } else {
        QString error;
        if (!TakeStudyMarks(database(), ChosenStudyId, room, true, false, nullptr, &error))
            sd::ShowWarning(error, QStringLiteral("提示"), this);
        RefreshCapturePatient();
    }
    LoadTodayList(room);
}

void Tmainform::DBGrid1DblClick() {
    markCommand(false, true);
}

// The buttons act on the chosen row of the day list; without one they say so.
bool Tmainform::rowChosenOrHint() {
    if (!ChosenAccession.isEmpty())
        return true;
    sd::ShowMessage(kChooseRowText, this);
    return false;
}

void Tmainform::btscap_CApClick() {
    if (rowChosenOrHint())
        markCommand(true, false);
}

void Tmainform::btscap_WriteClick() {
    if (rowChosenOrHint())
        markCommand(false, true);
}

void Tmainform::btscap_WCClick() {
    if (rowChosenOrHint())
        markCommand(true, true);
}

void Tmainform::RzBitBtn9Click() {
    if (!rowChosenOrHint())
        return;
    MarksGuard g(m_marksBusy);
    if (!g.entered)
        return;
    // The examination in hand is let go here too, not only in the database: another room may take
    // it at once, and nothing typed, captured or recorded here may go on for it.
    const HeldExam& hand = ExamInHand().Held();
    const bool inHand = !hand.IsEmpty() && (ChosenStudyId >= 0 ? hand.StudyId == ChosenStudyId
                                                               : hand.Accession == ChosenAccession);
    const bool done = inHand ? ReleaseExamInHand() : ClearStudyMarks(ChosenAccession);
    RefreshCapturePatient();
    LoadTodayList(mainSettings().ThisRoomName);
    if (done)
        sd::ShowInfo(QStringLiteral("设置成功"), QString(), this);
}

void Tmainform::N11Click() {
    auto* grid = findChild<QTableView*>(QStringLiteral("DBGrid1"));
    if (!grid || !m_dayList || !m_dayList->isOpen() || !grid->selectionModel())
        return;
    const QModelIndexList rows = grid->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    const QVariant id = m_dayList->value(rows.first().row(), QStringLiteral("studyid"));
    if (!id.isValid() || id.isNull())
        return;
    // One statement lowers the stored number, so a change another room made meanwhile stays.
    QString error;
    if (!DecrementInternalNumber(database(), RowClaim(id.toInt(), mainSettings().ThisRoomName), &error))
        sd::ShowStandardError(error, this);
    LoadTodayList(mainSettings().ThisRoomName);
}

void Tmainform::N_ClearCapWriteStatusClick() {
    try {
        ClearRoomStatus(mainSettings().ThisRoomName);
    } catch (const std::exception& e) {
        sd::ShowStandardError(QString::fromUtf8(e.what()), this);
        return;
    }
    sd::ShowMessage(QStringLiteral("本诊室的写采状态已清除"), this);
}
