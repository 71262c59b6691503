// The main window's links to the hospital's other systems: the site settings in ServerConfig, the
// image archive, medical record and laboratory viewers, the requisition page, and the returns of an
// examination's results to the hospital information system and the health-check service.
#include "core/examinhand.h"
#include "core/failuretext.h"
#include "shell/mainwindow/mainform.h"

#include "capture/imagepanelrvn.h"
#include "core/db/serverconfig.h"
#include "core/dm.h"
#include "core/mainvalues.h"
#include "core/paths.h"
#include "core/pubconfig.h"
#include "core/reporthost.h"
#include "patients/healthcheck.h"
#include "patients/hisbridge.h"
#include "patients/resultreturn.h"
#include "patients/viewerlinks.h"
#include "platform/seams.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

namespace {

// The object name is set along with the text so that the entry can be found by findChild, as the
// other actions of the window are.
QAction* linkAction(QMenu* menu, const char* name, const char* text) {
    QAction* a = menu->addAction(QString::fromUtf8(text));
    a->setObjectName(QString::fromUtf8(name));
    return a;
}

// Words one return for the operator. Sent and Off have complete sentences of their own; Failed
// leaves the switch and gets the detail appended. Off is kept apart from Failed because a return
// that is switched off is not an error.
QString outcomeText(const QString& system, const ReturnOutcome& r) {
    switch (r.state) {
    case ReturnOutcome::Sent:
        return QStringLiteral("回传到") + system + QStringLiteral("成功!");
    case ReturnOutcome::Off:
        return QStringLiteral("回传到") + system + QStringLiteral("未启用,没有回传!");
    case ReturnOutcome::Failed:
        break;
    }
    return QStringLiteral("回传到") + system + QStringLiteral("失败: ") + r.detail;
}

} // namespace

// Builds the PACS menu and adds the entries to the view and debug menus. The menus of the window
// must exist already, because they are looked up by object name and entries are skipped when their
// menu is not found. It is meant to run once: a second call would add the entries again.
void Tmainform::ConnectHospitalLinks() {
    auto* pacs = new QMenu(QStringLiteral("PACS"), this);
    pacs->setObjectName(QStringLiteral("Menu_Pacs"));
    // Each row ties an object name and a menu text to the method that handles it, so a new viewer
    // needs one row here and its handler.
    const struct {
        const char* name;
        const char* text;
        void (Tmainform::*handler)();
    } pacsEntries[] = {
        {"N_viewPacsPatientID", "查看PACS图像-patientid", &Tmainform::N_viewPacsPatientIDClick},
        {"N_Veiw_PacsAccnum", "查看pacs图像-检查号", &Tmainform::N_Veiw_PacsAccnumClick},
        {"N_Viewvistarc", "Vistarc病例检索", &Tmainform::N_ViewvistarcClick},
        {"N_ViewLisResult", "查看LIS检查结果", &Tmainform::N_ViewLisResultClick},
        {"N_viewEmrJiahe", "查看电子病例-嘉禾", &Tmainform::N_viewEmrJiaheClick},
        {"N_ViewEmrAanBoWei", "查看电子病例-安博维", &Tmainform::N_ViewEmrAanBoWeiClick},
    };
    for (const auto& e : pacsEntries)
        connect(linkAction(pacs, e.name, e.text), &QAction::triggered, this, e.handler);
    pacs->addSeparator();
    QAction* fee = linkAction(pacs, "N_SqdConfirmState", "申请单确认状态查询");
    connect(fee, &QAction::triggered, this, &Tmainform::N_SqdConfirmStateClick);
    QMenu* help = findChild<QMenu*>(QStringLiteral("Menu_Help"));
    // Places the menu before Help. With a null action Qt appends instead, so the menu still
    // appears when there is no Help menu.
    menuBar()->insertMenu(help ? help->menuAction() : nullptr, pacs);

    if (QMenu* view = findChild<QMenu*>(QStringLiteral("Menu_View"))) {
        view->addSeparator();
        const struct {
            const char* name;
            const char* text;
            void (Tmainform::*handler)();
        } viewEntries[] = {
            {"mniN18", "查看电子病例", &Tmainform::mniN18Click},
            {"mniPacs2", "查看Pacs图像", &Tmainform::mniPacs2Click},
            {"mnipacs3", "查看当前检查pacs图像", &Tmainform::mnipacs3Click},
            {"mniVistarc1", "查看Vistarc图像", &Tmainform::mniVistarc1Click},
        };
        for (const auto& e : viewEntries)
            connect(linkAction(view, e.name, e.text), &QAction::triggered, this, e.handler);
    }

    // The debug submenu is recognised by its title, compared exactly and with case. Renaming it
    // would make both test entries disappear without a message.
    if (help)
        for (QAction* a : help->actions())
            if (a->menu() && a->menu()->title() == QLatin1String("debug")) {
                connect(linkAction(a->menu(), "mniWebservices1", "体检回传Webservices调用测试"),
                        &QAction::triggered, this, &Tmainform::mniWebservices1Click);
                connect(linkAction(a->menu(), "mniHisWebServices1", "His接口回传WebServices调用测试"),
                        &QAction::triggered, this, &Tmainform::mniHisWebServices1Click);
            }

    if (auto* sqd = findChild<QAction*>(QStringLiteral("TB_viewSQD")))
        connect(sqd, &QAction::triggered, this, &Tmainform::TB_viewSQDClick, Qt::UniqueConnection);
}

// Wraps the free function of the same name and shows a failure itself, so callers can simply
// return on false. A true result does not mean the setting has content; openConfigured tests for
// blank text separately.
bool Tmainform::ReadServerConfigValue(const QString& Name, QString& Value) {
    QString e;
    if (::ReadServerConfigValue(database(), Name, &Value, &e))
        return true;
    sd::ShowStandardError(e, this);
    return false;
}

bool Tmainform::WriteServerConfigValue(const QString& Name, const QString& Value) {
    QString e;
    if (::WriteServerConfigValue(database(), Name, Value, &e))
        return true;
    sd::ShowStandardError(e, this);
    return false;
}

// Appended-number and fixed viewers: while the address is not configured the operator is told
// which setting is missing.
namespace {

void tellMissingViewer(Tmainform* f, const QString& key) {
    sd::ShowMessage(QStringLiteral("没有设置查看地址: 服务器配置(ServerConfig)中的 \"%1\" 为空").arg(key), f);
}

// Opens a viewer whose address stands in the server configuration. With a column name, that value
// of the examination in hand is appended to the address; with nullptr the address is opened as it
// is and no examination is needed. The address is checked first, so a missing setting is reported
// before any record is read.
void openConfigured(Tmainform* f, const char* key, const char* numberColumn) {
    QString base;
    if (!f->ReadServerConfigValue(QString::fromUtf8(key), base))
        return;
    if (base.trimmed().isEmpty()) {
        tellMissingViewer(f, QString::fromUtf8(key));
        return;
    }
    QStringList number;
    // InHandValues has already shown the reason, so nothing more is said here.
    if (numberColumn && !f->InHandValues({QString::fromUtf8(numberColumn)}, &number))
        return;
    sd::launcher().openDocument(numberColumn ? AppendedViewerAddress(base, number.first()) : base);
}

// The medical record viewer and the laboratory program found through a looked-up visit number.
void openLookedUp(Tmainform* f, const char* linkName, const char* copyName, bool program) {
    const QString name = QString::fromUtf8(linkName);
    QStringList visit;
    if (!f->InHandValues({QStringLiteral("His_pid")}, &visit))
        return;
    LookedUpLink link;
    const LookUpResult r = LookUpVisitNumber(Tmainform::database(), name, visit.first().trimmed(),
                                             name + QLatin1Char(':'), QString::fromUtf8(copyName), &link);
    if (r.state == LookUpResult::Failed)
        sd::ShowStandardError(r.error, f);
    else if (r.state == LookUpResult::NoLink)
        sd::ShowMessage(QStringLiteral("没有设置 \"%1\" 的查询连接").arg(name), f);
    else if (r.state == LookUpResult::NoRow)
        sd::ShowMessage(QStringLiteral("\"%1\" 没有找到这个病人的就诊号").arg(name), f);
    if (r.state != LookUpResult::Found)
        return;
    if (!program) {
        sd::launcher().openDocument(AppendedViewerAddress(link.target, r.value));
        return;
    }
    // A relative program is one of the program folder; "X.exe" is the executable X beside it.
    const QFileInfo given(QDir(AppDir()).absoluteFilePath(link.target.trimmed()));
    const QString exe = ProgramFile(given.absolutePath(), given.fileName());
    // When ProgramFile finds nothing, the path is started as configured. The visit number is the
    // only argument, and the program's own folder is its working directory.
    sd::launcher().startDetached(exe.isEmpty() ? given.absoluteFilePath() : exe, {r.value},
                                 given.absolutePath(), false);
}

} // namespace

void Tmainform::N_viewPacsPatientIDClick() {
    openConfigured(this, "Address_PatientID", "Ris_PatientId");
}

void Tmainform::mniPacs2Click() {
    openConfigured(this, "Address_PatientID", "Ris_PatientId");
}

void Tmainform::N_Veiw_PacsAccnumClick() {
    openConfigured(this, "Address_AccNum", "档案号");
}

void Tmainform::mnipacs3Click() {
    openConfigured(this, "Address_AccNum", "档案号");
}

void Tmainform::N_ViewvistarcClick() {
    openConfigured(this, "vistarcAddress_patientid", nullptr);
}

void Tmainform::mniVistarc1Click() {
    openConfigured(this, "vistarcAddress_patientid", nullptr);
}

void Tmainform::N_ViewEmrAanBoWeiClick() {
    openConfigured(this, "电子病例-安博维", "Ris_PatientId");
}

// Uses a template address instead of an appended number. The outpatient number itself is not
// passed on, only whether it is present, and that decides how the template is filled. An empty
// result is reported as a missing setting.
void Tmainform::mniN18Click() {
    QString tmpl;
    if (!ReadServerConfigValue(QStringLiteral("电子病例-坐标"), tmpl))
        return;
    QStringList v;
    if (!InHandValues({QStringLiteral("Ris_PatientId"), QStringLiteral("门诊号")}, &v))
        return;
    const QString address = TemplateViewerAddress(tmpl, v.at(0), !v.at(1).isEmpty());
    if (address.isEmpty())
        tellMissingViewer(this, QStringLiteral("电子病例-坐标"));
    else
        sd::launcher().openDocument(address);
}

void Tmainform::N_viewEmrJiaheClick() {
    openLookedUp(this, "电子病例-嘉禾", "查寻电子病例字段.sql", false);
}

void Tmainform::N_ViewLisResultClick() {
    openLookedUp(this, "LIS", "查寻LIS字段.sql", true);
}

// Opens the requisition page for the examination in hand. When no page can be opened, the reason
// comes ready worded from RequisitionPageAddress and is shown as information.
void Tmainform::TB_viewSQDClick() {
    // The value the data label DB_sqdid shows, as the row holds it.
    QStringList sqd;
    if (!InHandValues({QStringLiteral("His_pid")}, &sqd))
        return;
    const RequisitionPage page = RequisitionPageAddress(mainSettings().RequisitionAddress, sqd.first());
    if (page.state == RequisitionPage::Open)
        sd::launcher().openDocument(page.address);
    else
        sd::ShowInfo(page.message, QString(), this);
}

// Reads columns of the examination in hand as text and shows a failure itself. The texts stand in
// the order of the names asked for, which callers rely on when they use first() or at(1).
bool Tmainform::InHandValues(const QStringList& columns, QStringList* texts) {
    QString e;
    if (ReadInHandRecord(columns, texts, &e))
        return true;
    sd::ShowStandardError(DbFailureText(QStringLiteral("病例资料未能读取"), e), this);
    return false;
}

namespace {

// The values of the examination in hand as its row holds them, and the report pictures its last save
// wrote: what a print of it would send.
bool returnValues(ResultReturnValues* v, QString* error) {
    QStringList t;
    if (!ReadInHandRecord({QStringLiteral("Ris_PatientId"), QStringLiteral("His_pid"),
                           QStringLiteral("档案号"), QStringLiteral("HisItemId"), QStringLiteral("打印者"),
                           QStringLiteral("检查医生"), QStringLiteral("内镜所见"), QStringLiteral("镜下诊断"),
                           QStringLiteral("仪器型号")},
                          &t, error))
        return false;
    // The indexes follow the column list above: 档案号 is third there and therefore at(2). A column
    // inserted in the middle shifts all indexes after it.
    v->RisPatientId = t.at(0);
    v->HisPid = t.at(1);
    v->ArchiveNo = t.at(2);
    v->HisItemId = t.at(3);
    v->ReportDoctor = t.at(4);
    v->ExamDoctor = t.at(5);
    v->Findings = t.at(6);
    v->Diagnosis = t.at(7);
    v->ScopeModel = t.at(8);
    const QString folder = ExamInHand().Folder();
    v->ServerFolder = PeerFolderPath(stationValues().TSavePath.server, folder);
    // Without a folder there are no pictures to list. The empty name is caught here so that the
    // picture search does not run on the bare storage path.
    v->PictureList = folder.isEmpty()
                         ? QString()
                         : FolderPrintImageList(StudyFolderPath(stationValues().TSavePath.local, folder));
    return true;
}

// Turns a failed read into an ordinary failed return, so callers handle it like a refusal by the
// other system and need no second error path.
ReturnOutcome unreadable(const QString& error) {
    return {ReturnOutcome::Failed, DbFailureText(QStringLiteral("病例资料未能读取"), error)};
}

} // namespace

// Reads the values anew for each return, so it sends what the row holds now. Nothing is sent when
// the read fails. The leading :: selects the free function that does the sending.
ReturnOutcome Tmainform::ReturnResultToHis() {
    ResultReturnValues v;
    QString e;
    if (!returnValues(&v, &e))
        return unreadable(e);
    return ::ReturnResultToHis(hisBridge(), ReturnSwitchesFromSettings(), v, sd::Now());
}

// The same steps as ReturnResultToHis, with the health-check service as the receiver. That service
// is set up by CreateHealthCheckService, so it belongs before the first return.
ReturnOutcome Tmainform::ReturnResultToHealthCheck() {
    ResultReturnValues v;
    QString e;
    if (!returnValues(&v, &e))
        return unreadable(e);
    return ::ReturnResultToHealthCheck(HealthCheckService(), ReturnSwitchesFromSettings(), v, sd::Now());
}

// Creates the service with the configured address and hands over its ownership. The result of the
// read is not tested: a failure has already been shown, and the service is created either way. An
// address changed later takes effect only when this runs again.
void Tmainform::CreateHealthCheckService() {
    QString address;
    ReadServerConfigValue(HealthCheckNames::AddressKey, address);
    SetHealthCheckService(std::make_unique<TCallWebServices>(address, 1));
}

// Replaces the service by null, the counterpart of CreateHealthCheckService; returns to the health
// check belong before this call.
void Tmainform::FreeHealthCheckService() {
    SetHealthCheckService(nullptr);
}

// Sends the examination in hand as a real return and shows the outcome.
void Tmainform::mniWebservices1Click() {
    if (m_debugReturnBusy)
        return;
    // The flag is shared with mniHisWebServices1Click and stays set until the message is closed,
    // so a second click on either test entry in the meantime is dropped instead of sending again.
    m_debugReturnBusy = true;
    const ReturnOutcome r = ReturnResultToHealthCheck();
    sd::ShowInfo(outcomeText(QStringLiteral("体检系统"), r), QString(), this);
    m_debugReturnBusy = false;
}

// The counterpart of mniWebservices1Click for the hospital system, under the same flag, so the two
// tests never overlap.
void Tmainform::mniHisWebServices1Click() {
    if (m_debugReturnBusy)
        return;
    m_debugReturnBusy = true;
    const ReturnOutcome r = ReturnResultToHis();
    sd::ShowInfo(outcomeText(QStringLiteral("His系统"), r), QString(), this);
    m_debugReturnBusy = false;
}
