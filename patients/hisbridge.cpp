/*
 * Loads the hospital library at run time, calls its five functions and carries the messages it
 * posts into Qt's event system. Load fills m_fns, which the other calls go through. HisInit hands
 * the library the addresses of m_appWindow.c and m_patientWindow.c; the library posts to those
 * through postMessage, which queues a HisWindowMessage for the receiver set at that time.
 * GetMzinfo needs a successful HisInit first, while ReadYBCard and Return_to_HisExam need only
 * Load.
 */
#include "patients/hisbridge.h"

#include "core/daylog.h"
#include "core/pubconfig.h"
#include "platform/seams.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

// The number is registered on the first call and kept in a static, so the constructor of the event
// and the test in HisMessageReceiver::event agree on one value.
QEvent::Type HisWindowMessage::eventType() {
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

bool HisMessageReceiver::event(QEvent* e) {
    if (e->type() != HisWindowMessage::eventType())
        return QObject::event(e);
    // The cast relies on the type test above: the registered number is used for HisWindowMessage
    // alone.
    const auto* m = static_cast<HisWindowMessage*>(e);
    Q_EMIT windowMessage(m->message, m->wParam, m->lParam);
    if (m->message == HisBridgeNames::PatientReadyMessage)
        Q_EMIT patientReady();
    return true;
}

// Converts to local time first, so the day counted is the local one. 1899-12-31 06:00 gives 1 +
// 0.25 = 1.25; 1899-12-29 06:00 gives -1 - 0.25 = -1.25, not -0.75.
double ToOleDate(const QDateTime& t) {
    const QDateTime local = t.toLocalTime();
    const double days = double(QDate(1899, 12, 30).daysTo(local.date()));
    const double fraction = local.time().msecsSinceStartOfDay() / 86400000.0;
    return days >= 0 ? days + fraction : days - fraction;
}

struct HisBridge::Functions {
    HisInitProc hisInit = nullptr;
    HisFreeProc hisFree = nullptr;
    GetMzinfoProc getMzinfo = nullptr;
    ReadYBCardProc readYBCard = nullptr;
    Return_to_HisExamProc returnToHisExam = nullptr;
};

HisBridge::HisBridge(QString libraryFile, QObject* parent)
    : QObject(parent), m_libraryFile(std::move(libraryFile)) {
    // The library sees only the HisWindow part. Its host pointer leads postMessage back to the
    // whole Window, so both windows must stay at the same address for as long as the library may
    // post.
    for (Window* w : {&m_appWindow, &m_patientWindow}) {
        w->c.postMessage = &HisBridge::postMessage;
        w->c.host = w;
        w->bridge = this;
    }
}

HisBridge::~HisBridge() {
    // The library may not post once it is released; release it before the windows go.
    HisFree();
}

QString HisBridge::LibraryFile() const {
    if (!m_libraryFile.isEmpty())
        return m_libraryFile;
    const QString name = GlobalConfig()
                             .ReadString(HisBridgeNames::LibrarySection, HisBridgeNames::LibraryKey,
                                         HisBridgeNames::DefaultLibrary)
                             .trimmed();
    // A blank setting leaves a path ending in "/", which Load refuses because its file name is
    // empty.
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
}

bool HisBridge::Load(QString* error) {
    if (m_fns)
        return true;
    // Each failure unloads the library and leaves m_fns null, so the next Load starts from the
    // beginning.
    auto fail = [&](const QString& why) {
        if (m_library.isLoaded())
            m_library.unload();
        if (error)
            *error = why;
        return false;
    };
    const QString file = LibraryFile();
    // The setting names a library beside the program, never one elsewhere.
    if (m_libraryFile.isEmpty()) {
        // The file name alone is not enough: "sub/Khis" has the file name "Khis", but its folder
        // is AppDir/sub and so it is refused. A file given to the constructor skips this check.
        const QString name = QFileInfo(file).fileName();
        if (name.isEmpty() || name.contains(QLatin1Char('\\')) || name == QLatin1String("..") ||
            QFileInfo(file).absolutePath() != QDir(QCoreApplication::applicationDirPath()).absolutePath())
            return fail(QStringLiteral("医院接口无法载入: 设置 [%1] %2 只能是程序文件夹中的文件名")
                            .arg(HisBridgeNames::LibrarySection, HisBridgeNames::LibraryKey));
    }
    m_library.setFileName(file);
    if (!m_library.load())
        return fail(
            QStringLiteral("医院接口无法载入，请检查程序文件夹中的接口库: %1").arg(m_library.errorString()));
    // The pointers are gathered in a local table and moved to m_fns only when all five are found.
    // A non-null m_fns therefore means that each pointer in it can be called.
    auto fns = std::make_unique<Functions>();
    struct Binding {
        const char* name;
        QFunctionPointer* target;
    };
    const Binding bindings[] = {
        {"HisInit", reinterpret_cast<QFunctionPointer*>(&fns->hisInit)},
        {"HisFree", reinterpret_cast<QFunctionPointer*>(&fns->hisFree)},
        {"GetMzinfo", reinterpret_cast<QFunctionPointer*>(&fns->getMzinfo)},
        {"ReadYBCard", reinterpret_cast<QFunctionPointer*>(&fns->readYBCard)},
        {"Return_to_HisExam", reinterpret_cast<QFunctionPointer*>(&fns->returnToHisExam)},
    };
    for (const Binding& b : bindings) {
        *b.target = m_library.resolve(b.name);
        if (!*b.target)
            return fail(
                QStringLiteral("医院接口无法载入: %1 中没有函数 %2").arg(file, QString::fromLatin1(b.name)));
    }
    m_fns = std::move(fns);
    return true;
}

// A load failure and a non-zero return code both fall through to the same log line and message;
// only the text in why differs.
bool HisBridge::HisInit(const QString& configPath, QObject* appWindow, QObject* patientWindow) {
    QString why;
    if (Load(&why)) {
        m_appWindow.receiver = appWindow;
        m_patientWindow.receiver = patientWindow;
        const QString native = QDir::toNativeSeparators(configPath);
        // The text pointer refers to native's own buffer, so native has to live until the call
        // returns.
        const int rc = m_fns->hisInit(reinterpret_cast<const char16_t*>(native.utf16()), &m_appWindow.c,
                                      &m_patientWindow.c);
        if (rc == 0) {
            m_initialised = true;
            return true;
        }
        why = QStringLiteral("医院接口初始化失败: HisInit(%1) 返回 %2").arg(native).arg(rc);
    }
    DayLogWrite(why);
    sd::ShowMessage(HisBridgeNames::InitFailedText);
    return false;
}

void HisBridge::HisFree() {
    if (!m_initialised)
        return;
    // Clearing the flag first makes a second call do nothing, as when the destructor follows an
    // explicit HisFree. The library and m_fns stay loaded, so a later HisInit need not bind again.
    m_initialised = false;
    m_fns->hisFree();
    // Messages still in the queue find no receiver after this and are dropped.
    m_appWindow.receiver = nullptr;
    m_patientWindow.receiver = nullptr;
}

bool HisBridge::GetMzinfo(const QString& query, QString* error) {
    if (!m_initialised) {
        if (error)
            *error = QStringLiteral("医院接口尚未初始化");
        return false;
    }
    const int rc = m_fns->getMzinfo(reinterpret_cast<const char16_t*>(query.utf16()));
    if (rc != 0 && error)
        *error = QStringLiteral("医院接口没有接受查询 (GetMzinfo 返回 %1)").arg(rc);
    return rc == 0;
}

QString HisBridge::ReadYBCard(QString* error) {
    QString why;
    if (!Load(&why)) {
        DayLogWrite(why);
        if (error)
            *error = why;
        return QString();
    }
    // A null result becomes an empty text with error left untouched, so only a failed load gives a
    // reason.
    const char16_t* card = m_fns->readYBCard();
    return card ? QString::fromUtf16(card) : QString();
}

bool HisBridge::Return_to_HisExam(const HisExamReturn& exam, QString* error) {
    if (!Load(error))
        return false;
    const QString* texts[] = {&exam.RisPatientId, &exam.HisPid,      &exam.ArchiveNo, &exam.HisItemId,
                              &exam.ReportDoctor, &exam.ExamDoctor,  &exam.Findings,  &exam.Diagnosis,
                              &exam.ServerFolder, &exam.PictureList, &exam.ScopeModel};
    // Owns the UTF-8 texts that args points into, so it must outlive the call below. The order of
    // texts is the order of the library's parameters.
    QByteArray bytes[11];
    const char* args[11];
    for (int i = 0; i < 11; ++i) {
        bytes[i] = texts[i]->toUtf8();
        // An empty text is passed as a null pointer, not as "".
        args[i] = bytes[i].isEmpty() ? nullptr : bytes[i].constData();
    }
    const int rc = m_fns->returnToHisExam(args[0], args[1], args[2], args[3], args[4], args[5], args[6],
                                          args[7], args[8], args[9], args[10], ToOleDate(exam.ReportTime),
                                          ToOleDate(exam.ExamTime));
    if (rc != 0 && error)
        *error = QStringLiteral("医院接口没有接受检查结果 (Return_to_HisExam 返回 %1)").arg(rc);
    return rc == 0;
}

void HisBridge::postMessage(HisWindow* w, uint32_t message, intptr_t wParam, intptr_t lParam) {
    if (!w || !w->host)
        return;
    Window* win = static_cast<Window*>(w->host);
    // Any thread may post; the window hears of it on its own thread, after the call returned.
    QMetaObject::invokeMethod(
        win->bridge,
        [win, message, wParam, lParam] {
            // The receiver is looked up on delivery, not when posted, so SetPatientWindow also
            // affects messages already queued, and a window destroyed meanwhile is skipped.
            if (QObject* receiver = win->receiver.data()) {
                HisWindowMessage m(message, wParam, lParam);
                // sendEvent delivers before it returns and takes no ownership, which is why the
                // event can live on the stack.
                QCoreApplication::sendEvent(receiver, &m);
            }
        },
        Qt::QueuedConnection);
}

QString HisConfigPath() {
    return AppDir() + QLatin1Char('/') + HisBridgeNames::ConfigFile;
}

HisBridge& hisBridge() {
    // The application object owns the bridge and releases it on its own destruction, so the first
    // call must come after that object is created and no call may follow its end.
    static HisBridge* bridge = new HisBridge(QString(), QCoreApplication::instance());
    return *bridge;
}
