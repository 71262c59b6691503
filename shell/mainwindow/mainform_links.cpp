// The main window's links to the image service (folder texts at every save and "上传到PACS",
// requisition-status texts for printing and the fee confirmation) and to the fee-control program,
// and the handler of the copy-data texts the window receives on its message socket.
#include "shell/mainwindow/mainform.h"

#include "core/daylog.h"
#include "core/db/routines.h"
#include "core/dm.h"
#include "core/examinhand.h"
#include "core/feeleaklink.h"
#include "core/imageservicelink.h"
#include "core/mainvalues.h"
#include "core/paths.h"
#include "core/reporthost.h"
#include "core/rights.h"
#include "patients/daylist.h"
#include "patients/feeconfirmform.h"
#include "patients/patientform.h"
#include "platform/seams.h"
#include "platform/windowmessages.h"
#include "platform/windowmessageserver.h"
#include "reports/repfill.h"
#include "reports/repinit.h"

#include "core/db/query.h"
#include <QMenu>
#include <QPointer>

namespace {

QMenu* debugMenu(QObject* form) {
    if (auto* help = form->findChild<QMenu*>(QStringLiteral("Menu_Help")))
        for (QAction* a : help->actions())
            if (a->menu() && a->menu()->title() == QLatin1String("debug"))
                return a->menu();
    return nullptr;
}

} // namespace

void Tmainform::ConnectImageServiceActions() {
    mUdp = new ImageServiceLink(this);
    mUdp->setObjectName(QStringLiteral("mUdp"));
    mUdp->setPeer(mainSettings().ImageServiceHost, mainSettings().ImageServicePort);
    connect(mUdp, &ImageServiceLink::connecting, this, &Tmainform::mUdpConnecting);
    connect(mUdp, &ImageServiceLink::connected, this, &Tmainform::mUdpConnect);
    connect(mUdp, &ImageServiceLink::disconnected, this, &Tmainform::mUdpDisconnect);
    connect(mUdp, &ImageServiceLink::failed, this, &Tmainform::mUdpError);

    QAction* upload = F1->addAction(QStringLiteral("上传到PACS"));
    upload->setObjectName(QStringLiteral("PACS1"));
    connect(upload, &QAction::triggered, this, &Tmainform::PACS1Click);
    if (QMenu* debug = debugMenu(this)) {
        QAction* one = debug->addAction(QStringLiteral("调用Kestrel单个申请确认"));
        one->setObjectName(QStringLiteral("N_SQDQueRenTest"));
        connect(one, &QAction::triggered, this, &Tmainform::N_SQDQueRenTestClick);
        QAction* accnu = debug->addAction(QStringLiteral("调用Kestrel申请单确认仅输入Accnum"));
        accnu->setObjectName(QStringLiteral("KestrelAccnum1"));
        connect(accnu, &QAction::triggered, this, &Tmainform::KestrelAccnum1Click);
    }
    connect(m_windowMessages, &sd::WindowMessageServer::messageReceived, this, &Tmainform::Mymessage);
}

// ---- the image service ----

void Tmainform::ConnectImageService() {
    mUdp->setPeer(mainSettings().ImageServiceHost, mainSettings().ImageServicePort);
    mUdp->open();
}

void Tmainform::mUdpConnecting() {
    DayLogWrite(QStringLiteral("mUdp-正在连接Kestrel。。"));
}

void Tmainform::mUdpConnect() {
    DayLogWrite(QStringLiteral("mUdp-连接Kestrel"));
}

void Tmainform::mUdpDisconnect() {
    DayLogWrite(QStringLiteral("mUdp-断开连接Kestrel"));
}

void Tmainform::mUdpError(const QString& reason) {
    // The operator is not bothered; the texts that could not go are logged where they fail.
    DayLogWrite(QStringLiteral("mUdp-连接Kestrel出错:") + reason);
}

bool Tmainform::SendToImageService(const QString& Text) {
    if (Text.trimmed().isEmpty()) {
        sd::ShowMessage(kImageServiceEmptyText, this);
        return false;
    }
    QString error;
    if (mUdp->send(Text, &error))
        return true;
    DayLogWrite(QStringLiteral("Kestrel未收到(") + error + QStringLiteral("):") + Text);
    return false;
}

bool Tmainform::SendFolderPaths() {
    QStringList texts;
    QString error;
    const ImageRoots& roots = stationValues().TSavePath;
    if (!FolderPathTexts(roots.local, roots.server, ExamInHand().Folder(), &texts, &error)) {
        DayLogWrite(QStringLiteral("上传路径未发送给Kestrel:") + error);
        return false;
    }
    // Once a text did not go, the next is only logged: a second wait for a service that is not
    // there would hold the window another second.
    bool all = true;
    for (const QString& t : texts) {
        if (!all) {
            DayLogWrite(QStringLiteral("Kestrel未收到(未连接):") + t);
            continue;
        }
        all = SendToImageService(t);
    }
    return all;
}

void Tmainform::PACS1Click() {
    if (SendFolderPaths())
        sd::ShowMessage(QStringLiteral("上传任务已开始执行,几分钟后,将能在其它机器上看到此病人影像!"), this);
    else
        sd::ShowWarning(QStringLiteral("Kestrel未连接,上传任务没有发出!(详见日志)"),
                        QStringLiteral("上传到PACS"), this);
}

QString Tmainform::SqdTypeOfSource(const QString& source) const {
    return ::SqdTypeOfSource(source);
}

namespace {

// The status texts of the rows of q, one after the other.
StatusSendOutcome sendStatusTexts(Tmainform* f, const RequisitionStatusQuery& q, const QString& logPrefix,
                                  const QString& accnu, const QString& status, bool trim) {
    StatusSendOutcome out;
    DayLogWrite(logPrefix + StatementWithValues(q.sql, q.values));
    QList<RequisitionStatusValues> rows;
    {
        DbQuery sq(Tmainform::database());
        QString error;
        if (!ExecBound(sq, q.sql, q.values, &error)) {
            sd::ShowStandardError(error, f);
            out.error = error;
            return out;
        }
        while (sq.next()) {
            RequisitionStatusValues v;
            v.patientId = sq.value(0).toString();
            v.source = sq.value(1).toString();
            v.deptCode = sq.value(2).toString();
            v.docCode = sq.value(3).toString();
            // A SQLite database cannot name itself in the view: its file's base name stands in.
            v.dbName = sq.value(4).toString();
            if (v.dbName.trimmed().isEmpty() && dm)
                v.dbName = dm->DatabaseName;
            v.itemId = sq.value(5).toString();
            v.sqdId = sq.value(6).toString();
            v.status = status;
            v.accnu = accnu;
            rows << v;
        }
    }
    out.rows = int(rows.size());
    bool down = false;
    for (const RequisitionStatusValues& v : rows) {
        QString text, error;
        if (!RequisitionStatusText(v, trim, &text, &error)) {
            DayLogWrite(QStringLiteral("申请单状态未发送给Kestrel:") + error);
            if (out.error.isEmpty())
                out.error = error;
            continue;
        }
        DayLogWrite(QStringLiteral("Call_WebServicesReturnReportState_MudpSendMessage:") + text);
        if (down) {
            DayLogWrite(QStringLiteral("Kestrel未收到(未连接):") + text);
        } else if (f->SendToImageService(text)) {
            ++out.sent;
        } else {
            // The rest are logged without another wait for the connection.
            down = true;
            if (out.error.isEmpty())
                out.error = QStringLiteral("Kestrel未连接");
        }
    }
    return out;
}

} // namespace

StatusSendOutcome Tmainform::ReportRequisitionStatus(const QString& archiveNo, const QString& status) {
    return sendStatusTexts(this, MakeRequisitionStatusQuery(archiveNo, 0),
                           QStringLiteral("查询费用未确认的记录SQL:"), archiveNo, status, true);
}

StatusSendOutcome Tmainform::ReportItemStatus(const QString& accnu, const QString& status,
                                              const QString& itemId) {
    // A cancellation is for a fee confirmed before.
    const int feeTag = status.trimmed() == QLatin1String("0") ? 1 : 0;
    return sendStatusTexts(this,
                           MakeRequisitionStatusQuery(accnu, feeTag, itemId.isNull() ? QString("") : itemId),
                           QStringLiteral("单个项目查询费用未确认的记录SQL:"), accnu, status, false);
}

void Tmainform::N_SQDQueRenTestClick() {
    // The numbers of the examination in hand as its row holds them, not as typed into the fields.
    QStringList held;
    if (!InHandValues({QStringLiteral("门诊号"), QStringLiteral("住院号"), QStringLiteral("体检号"),
                       QStringLiteral("Ris_PatientId"), QStringLiteral("His_pid"), QStringLiteral("档案号")},
                      &held))
        return;
    QString source = QStringLiteral("Z");
    if (!held.at(0).isEmpty())
        source = QStringLiteral("门诊");
    else if (!held.at(1).isEmpty())
        source = QStringLiteral("住院");
    else if (!held.at(2).isEmpty())
        source = QStringLiteral("体检");
    for (const QString& item : TickedExamItemIds()) {
        RequisitionStatusValues v;
        v.source = source;
        v.patientId = held.at(3);
        v.sqdId = held.at(4);
        v.itemId = item;
        v.status = QStringLiteral("1");
        v.deptCode = dm ? dm->ServerDeptCode : QString();
        v.docCode = Operator().OperatorShortName;
        v.accnu = held.at(5);
        v.dbName = dm ? dm->DatabaseName : QString();
        QString text, error;
        if (!RequisitionStatusText(v, true, &text, &error)) {
            sd::ShowMessage(error, this);
            continue;
        }
        SendToImageService(text);
        sd::ShowMessage(text, this);
    }
}

void Tmainform::KestrelAccnum1Click() {
    QStringList number;
    if (InHandValues({QStringLiteral("档案号")}, &number))
        ReportRequisitionStatus(number.first(), QStringLiteral("1"));
}

// ---- the fee-control program and the copy-data texts ----

bool Tmainform::Send_LouFeiData(const QString& Text) {
    if (FeeLeakLink::Send(Text))
        return true;
    sd::ShowMessage(kFeeControlUnreachableText, this);
    return false;
}

void Tmainform::Receive_FromHis_Loufi(const QString& Text) {
    PatientForm()->Receive_FromHis_Loufi(Text);
}

void Tmainform::Mymessage(quint32 number, const QByteArray& data) {
    Q_UNUSED(number);
    const QString text = sd::CopyDataTextOf(data);
    switch (CopyDataKindOf(text)) {
    case CopyDataKind::PatientData:
        Receive_FromHis_Loufi(text);
        break;
    case CopyDataKind::PrintAllowed:
    case CopyDataKind::PrintRefused: {
        reportValues().FeePrintAllowed = CopyDataKindOf(text) == CopyDataKind::PrintAllowed;
        emit feeCheckResult();
        // Handled by the preview after this message, as a posted message would be.
        if (QPointer<Trepform> preview = repform())
            QMetaObject::invokeMethod(
                preview,
                [preview] {
                    if (preview)
                        preview->ResetPrintButton();
                },
                Qt::QueuedConnection);
        break;
    }
    case CopyDataKind::Still: {
        // The program writes into the folder it was given: the open examination's. A still from
        // anywhere else (another examination's folder, outside the image root) is not taken.
        const QString path = StillPathOf(text);
        const QString folder = ExamInHand().Folder();
        const QString studyDir =
            folder.isEmpty() ? QString() : StudyFolderPath(stationValues().TSavePath.local, folder);
        if (!studyDir.isEmpty() && PathBelowRoot(path, studyDir))
            AddExternalStill(path);
        else
            DayLogWrite(QStringLiteral("拒收外部采集图像(不在当前检查的图像目录下):") + path);
        break;
    }
    case CopyDataKind::None:
        break;
    }
}

// ---- the fee-confirmation state window ----

void Tmainform::N_SqdConfirmStateClick() {
    if (!CheckRight(Right::Browse, this))
        return;
    if (!m_feeConfirmForm)
        m_feeConfirmForm = new TReportStateQueRenState(this, this);
    m_feeConfirmForm->exec();
}
