// The hospital bridge library, loaded at run time from the executable's folder, and the window
// messages it posts back to the workstation.
#pragma once

#include "platform/hisbridge.h"

#include <QDateTime>
#include <QEvent>
#include <QLibrary>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

// The fixed names and texts of the bridge.
struct HisBridgeNames {
    static constexpr quint32 PatientReadyMessage = WM_HIS_PATIENT_READY;
    // Base name of the bridge in the executable's folder unless [His] BridgeLibrary names another.
    static inline const QString DefaultLibrary = QStringLiteral("Khis");
    static inline const QString LibrarySection = QStringLiteral("His");
    static inline const QString LibraryKey = QStringLiteral("BridgeLibrary");
    static inline const QString ConfigFile = QStringLiteral("config.xml");
    static inline const QString InitFailedText =
        QStringLiteral("初始化HIS接口类库出错，请检查接口配置是否正确!");
    // Prefix of the day-log line of a failed result return.
    static inline const QString ReturnFailedPrefix = QStringLiteral("回传数据出错-his:");
};

// One message the bridge posted to a window of the workstation.
class HisWindowMessage : public QEvent {
public:
    HisWindowMessage(quint32 message, qintptr wParam, qintptr lParam)
        : QEvent(eventType()), message(message), wParam(wParam), lParam(lParam) {}
    static QEvent::Type eventType();
    const quint32 message;
    const qintptr wParam;
    const qintptr lParam;
};

// A receiver that turns the bridge's messages into signals, for windows that do not take the
// event themselves.
class HisMessageReceiver : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void windowMessage(quint32 message, qintptr wParam, qintptr lParam);
    void patientReady(); // WM_HIS_PATIENT_READY: the answer is in HisPatient.ini

protected:
    bool event(QEvent* e) override;
};

// The arguments of a result return, in the order the bridge takes them.
struct HisExamReturn {
    QString RisPatientId;
    QString HisPid;
    QString ArchiveNo;
    QString HisItemId;
    QString ReportDoctor;
    QString ExamDoctor;
    QString Findings;
    QString Diagnosis;
    QString ServerFolder;
    QString PictureList;
    QString ScopeModel;
    QDateTime ReportTime;
    QDateTime ExamTime;
};

// OLE date of a local date-time: days since 1899-12-30, the fraction being the time of day (before
// that day the fraction counts away from zero, as the format has it).
double ToOleDate(const QDateTime& t);

class HisBridge : public QObject {
    Q_OBJECT
public:
    // libraryFile: the bridge's file; empty takes [His] BridgeLibrary (default "Khis") from the
    // executable's folder at the first use.
    explicit HisBridge(QString libraryFile = QString(), QObject* parent = nullptr);
    ~HisBridge() override;

    // Loads the library and binds the five functions; a library that could not be loaded is tried
    // again at the next call.
    bool Load(QString* error = nullptr);
    bool IsLoaded() const { return m_fns != nullptr; }
    bool IsInitialised() const { return m_initialised; }
    // The file that is (or would be) loaded.
    QString LibraryFile() const;

    // Initialises the bridge with config.xml and the two windows that receive its messages as
    // HisWindowMessage events (either may be null). A failure shows the fixed message, writes the
    // reason to the day log and returns false; the program goes on.
    bool HisInit(const QString& configPath, QObject* appWindow, QObject* patientWindow);
    // The window that hears the answers from now on, for a bridge initialised before that window
    // was made (the library keeps posting to the same place; only the receiver changes).
    void SetPatientWindow(QObject* patientWindow) { m_patientWindow.receiver = patientWindow; }
    // Releases an initialised bridge; errors are ignored.
    void HisFree();
    // Starts a query; the answer comes later as WM_HIS_PATIENT_READY. Needs an initialised bridge.
    bool GetMzinfo(const QString& query, QString* error = nullptr);
    // The number on the insurance card; empty when there is none or the bridge cannot be loaded.
    QString ReadYBCard(QString* error = nullptr);
    // Returns an examination's results; false with the reason in error when the bridge fails.
    bool Return_to_HisExam(const HisExamReturn& exam, QString* error = nullptr);

private:
    struct Functions;
    struct Window {
        HisWindow c{};
        HisBridge* bridge = nullptr;
        QPointer<QObject> receiver;
    };
    static void postMessage(HisWindow* w, uint32_t message, intptr_t wParam, intptr_t lParam);

    QString m_libraryFile;
    QLibrary m_library;
    std::unique_ptr<Functions> m_fns;
    bool m_initialised = false;
    Window m_appWindow;
    Window m_patientWindow;
};

// AppDir/config.xml, the bridge's configuration in the program folder.
QString HisConfigPath();

// The program's one bridge, created at its first use.
HisBridge& hisBridge();
