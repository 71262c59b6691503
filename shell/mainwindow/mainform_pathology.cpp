// The main window's pathology entries: the requisition print of the examination shown, the specimen
// window, the bone-marrow counter of "文件(&E)" and the lab-test word list.
#include "core/daylog.h"
#include "core/dm.h"
#include "core/examinhand.h"
#include "core/mainvalues.h"
#include "core/ownedwindow.h"
#include "core/pathologyprinthost.h"
#include "core/paths.h"
#include "core/rights.h"
#include "patients/cellcounterform.h"
#include "patients/daylist.h"
#include "patients/specimenform.h"
#include "platform/seams.h"
#include "reports/designer/entry.h"
#include "reports/pathologyprint.h"
#include "reports/printpictures.h"
#include "shell/mainwindow/mainform.h"

#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QToolBar>
#include <functional>

namespace {

const QString kMarrowExamType = QStringLiteral("骨髓检查");

// Runs action on a double click of the watched widget.
class DoubleClickHook : public QObject {
public:
    DoubleClickHook(QObject* parent, std::function<void()> action) : QObject(parent), m_action(std::move(action)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonDblClick) {
            m_action();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_action;
};

QString shown(const Tmainform& form, const QString& column) {
    QWidget* w = form.fieldForColumn(column);
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    if (auto* c = qobject_cast<QComboBox*>(w))
        return c->currentText();
    if (auto* s = qobject_cast<QSpinBox*>(w))
        return s->text();
    if (auto* m = qobject_cast<QPlainTextEdit*>(w))
        return m->toPlainText();
    return QString();
}

// The pathology list's print view and template designer, which live with the reports.
class MainPathologyPrintHost : public PathologyPrintHost {
public:
    bool ShowPathologyPrint(const QString& file, QWidget* owner, QString* error) override {
        TBLSQDView* view = BLSQDView(owner);
        if (!view->ShowTemplate(file, error))
            return false;
        ShowModalNow(view);
        return true;
    }
    void DesignPathologyTemplate(QWidget* parent, bool requisition) override {
        ::DesignPathologyTemplate(parent, requisition ? PathologyTemplate::Requisition : PathologyTemplate::List);
    }
};

MainPathologyPrintHost g_pathologyPrint;

const QString kNoStudyText = QStringLiteral("没有当前检查，请先打开病例。");

// The examination in hand for a pathology command; false (the reason shown) when none is in hand
// or an opening runs.
bool pathologyStudy(QWidget* parent, BoundStudy* bound) {
    *bound = BindToExamInHand();
    if (ExamInHand().Opening()) {
        sd::ShowWarning(kOpeningBusyText, QString(), parent);
        return false;
    }
    if (bound->IsEmpty() || bound->Accession.trimmed().isEmpty()) {
        sd::ShowMessage(kNoStudyText, parent);
        return false;
    }
    return true;
}

QString labTestListFile() {
    return AppPath(QStringLiteral("mod/化验.txt"));
}

} // namespace

void Tmainform::SetUpPathologyEntries() {
    SetPathologyPrintHost(&g_pathologyPrint);

    // Toolbar "病理申请单", beside "历史病例".
    auto* print = new QAction(QStringLiteral("病理申请单"), this);
    print->setObjectName(QStringLiteral("Tsb_BLSQD"));
    connect(print, &QAction::triggered, this, &Tmainform::Tsb_BLSQDClick);
    if (auto* tb = findChild<QToolBar*>(QStringLiteral("MainToolBar"))) {
        const QList<QAction*> actions = tb->actions();
        QAction* history = findChild<QAction*>(QStringLiteral("TB_History"));
        const qsizetype at = actions.indexOf(history);
        tb->insertAction(at >= 0 && at + 1 < actions.size() ? actions.at(at + 1) : nullptr, print);
    }

    // "标本" beside the record's 活检部位, where its summary lands.
    if (QWidget* sites = fieldForColumn(QStringLiteral("活检部位"))) {
        QWidget* page = sites->parentWidget();
        if (auto* grid = page ? qobject_cast<QGridLayout*>(page->layout()) : nullptr) {
            const int index = grid->indexOf(sites);
            int row = 0, col = 0, rowSpan = 1, colSpan = 1;
            grid->getItemPosition(index, &row, &col, &rowSpan, &colSpan);
            grid->removeWidget(sites);
            auto* box = new QWidget(page);
            box->setObjectName(QStringLiteral("PathologyBox"));
            auto* h = new QHBoxLayout(box);
            h->setContentsMargins(0, 0, 0, 0);
            h->addWidget(sites, 1);
            auto* button = new QPushButton(QStringLiteral("标本"), box);
            button->setObjectName(QStringLiteral("btSongJianBiaoBen"));
            button->setToolTip(QStringLiteral("送检标本"));
            h->addWidget(button, 0, Qt::AlignTop);
            grid->addWidget(box, row, col, rowSpan, colSpan);
            connect(button, &QPushButton::clicked, this, &Tmainform::btSongJianBiaoBenClick);
        }
    }

    // "文件(&E)": the counter entry follows the examination type each time the menu opens.
    auto* counter = F1->addAction(QStringLiteral("骨髓细包分析计数"));
    counter->setObjectName(QStringLiteral("N_gxxbfxCont"));
    connect(counter, &QAction::triggered, this, &Tmainform::N_gxxbfxContClick);
    connect(F1, &QMenu::aboutToShow, this, &Tmainform::F1Click);

    // The lab-test box and its label "化验：".
    if (auto* box = qobject_cast<QComboBox*>(fieldForColumn(QStringLiteral("化验")))) {
        // The box's own double click is the record fields' picker wiring (dbcbx_HuaYanDblClick).
        if (auto* grid = box->parentWidget() ? qobject_cast<QGridLayout*>(box->parentWidget()->layout()) : nullptr) {
            int row = 0, col = 0, rs = 1, cs = 1;
            grid->getItemPosition(grid->indexOf(box), &row, &col, &rs, &cs);
            QLayoutItem* item = col > 0 ? grid->itemAtPosition(row, col - 1) : nullptr;
            if (auto* label = item ? qobject_cast<QLabel*>(item->widget()) : nullptr) {
                label->setObjectName(QStringLiteral("RzLabel41"));
                label->setToolTip(QStringLiteral("双击编辑化验列表"));
                label->installEventFilter(new DoubleClickHook(label, [this] { RzLabel41DblClick(); }));
            }
        }
    }
}

void Tmainform::LoadPathologyRecord(const QString& ArchiveNo) {
    if (!dm)
        return;
    const QString sql = QStringLiteral("SELECT * FROM 检查档案 WHERE 档案号 = ?");
    DayLogWrite(QStringLiteral("主窗体，获取前病人病理申请单数据sql:") + StatementWithValues(sql, {ArchiveNo}));
    QString e;
    if (!dm->SQD_BL_Qry.Open(sql, {ArchiveNo}, &e))
        DayLogWrite(QStringLiteral("获取病理申请单数据源时出错:") + e);
}

void Tmainform::Tsb_BLSQDClick() {
    // The requisition of the examination in hand, whatever the editable 检查号 field shows.
    BoundStudy bound;
    if (!pathologyStudy(this, &bound))
        return;
    LoadPathologyRecord(bound.Accession.trimmed());
    const QString file = PathologyRequisitionTemplate();
    if (!QFileInfo(file).isFile()) {
        DayLogWrite(QStringLiteral("调用打印病理申请单时出错:") + MissingPathologyTemplateText(file));
        return;
    }
    TBLSQDView* view = BLSQDView(this);
    QString e;
    if (!view->ShowTemplate(file, &e)) {
        DayLogWrite(QStringLiteral("调用打印病理申请单时出错:") + e);
        return;
    }
    // The view prints and marks this examination: it closes when another one comes into hand.
    view->setProperty("forStudy", bound.StudyId);
    WhenExamInHandLeaves(view, bound.StudyId, [view, id = bound.StudyId] {
        if (view->property("forStudy").toInt() == id && view->isVisible())
            QTimer::singleShot(0, view, [view] { view->close(); });
    });
    // The requisition was filled under the number the examination had: renumbered, it is not
    // printed under the old one.
    connect(&ExamInHandChanges(), &ExamInHandNotifier::renumbered, view, [view](int studyId) {
        if (view->property("forStudy").toInt() == studyId && view->isVisible())
            QTimer::singleShot(0, view, [view] { view->close(); });
    });
    view->show();
    view->raise();
    view->activateWindow();
    if (mainSettings().PrintShowPreview)
        view->TBItem32Click();
}

void Tmainform::btSongJianBiaoBenClick() {
    // The specimens of the examination in hand, whatever the editable 检查号 field shows.
    BoundStudy bound;
    if (!pathologyStudy(this, &bound))
        return;
    auto* form = qobject_cast<TFormSongJianBiaoBen*>(m_specimenForm.data());
    if (!form) {
        form = new TFormSongJianBiaoBen;
        KeepWithOwner(form, this);
        m_specimenForm = form;
        connect(form, &TFormSongJianBiaoBen::BiopsySitesWritten, this, [this](const QString& number, const QString&) {
            // The record shown follows the stored value; what was typed into other fields stays.
            if (!dm || dm->PatiengQry.AsString(QStringLiteral("档案号")).trimmed() != number)
                return;
            QString e;
            if (!dm->PatiengQry.Refresh(&e)) {
                DayLogWrite(QStringLiteral("刷新活检部位出错:") + e);
                return;
            }
            LoadRecordFields({QStringLiteral("活检部位")});
        });
    }
    form->SetStudy(bound, shown(*this, QStringLiteral("姓名")), examTypeValues().CurrentExamType,
                   shown(*this, QStringLiteral("年龄")), shown(*this, QStringLiteral("性别")));
    form->SetRoom(mainSettings().ThisRoomName);
    ShowModalNow(form);
}

void Tmainform::F1Click() {
    if (QAction* counter = findChild<QAction*>(QStringLiteral("N_gxxbfxCont")))
        counter->setVisible(examTypeValues().CurrentExamType.trimmed() == kMarrowExamType);
}

void Tmainform::N_gxxbfxContClick() {
    auto* form = qobject_cast<TGuSuiXiBaoForm*>(m_cellCounter.data());
    if (!form) {
        form = new TGuSuiXiBaoForm;
        KeepWithOwner(form, this);
        m_cellCounter = form;
    }
    // Maximised over the screen of the main window.
    if (QScreen* screen = this->screen())
        form->setGeometry(screen->availableGeometry());
    form->setWindowState(form->windowState() | Qt::WindowMaximized);
    ShowModalNow(form);
}

void Tmainform::GetHuaYan() {
    auto* box = qobject_cast<QComboBox*>(fieldForColumn(QStringLiteral("化验")));
    const QString file = labTestListFile();
    if (!box || !QFileInfo(file).isFile())
        return;
    const CaptionList list = ReadCaptionList(file);
    const QString keep = box->currentText();
    // Refilling the list is no edit of the record.
    const QSignalBlocker quiet(box);
    box->clear();
    for (const QString& line : list.lines)
        if (!line.trimmed().isEmpty())
            box->addItem(line);
    box->setEditText(keep);
}

void Tmainform::RzLabel41DblClick() {
    auto* box = qobject_cast<QComboBox*>(fieldForColumn(QStringLiteral("化验")));
    if (!box)
        return;
    const QString file = labTestListFile();
    // A list brought over keeps its encoding and line ends; a new one is written as UTF-8.
    CaptionList list = QFileInfo(file).isFile() ? ReadCaptionList(file) : CaptionList();
    list.lines.clear();
    for (int i = 0; i < box->count(); ++i)
        list.lines << box->itemText(i);
    QString e;
    if (!WriteCaptionList(file, list, &e)) {
        sd::ShowError(QStringLiteral("化验列表无法保存: ") + e, QStringLiteral("化验"), this);
        return;
    }
    sd::launcher().openDocument(file);
}

void Tmainform::dbcbx_HuaYanDblClick() {
    // The entries are read again first, then the field templates open on the box.
    OpenFieldTemplatesFor(fieldForColumn(QStringLiteral("化验")));
}
