// Simulated hospital bridge. config.xml:
//   <HisBridge><Simulator fixture="patients.xml" card="Z123" returns="HisReturns.jsonl" delayMs="0"/>
//   </HisBridge>
// fixture (relative to config.xml's folder):
//   <Patients><Patient query="Z123"><his name="..." sex="..."/><sqd HBsqdid="..."/></Patient></Patients>
// A query found in the fixture writes its sections into HisPatient.ini beside config.xml and posts
// WM_HIS_PATIENT_READY, from a thread of its own after delayMs when that is above 0, as a real bridge
// answering over the network would; an unknown query gets no answer. Every result return is appended to the
// returns file as a JSON array: the eleven texts (null for a null pointer), then the two OLE dates. The card
// read gives the card attribute (none when empty) once the bridge is initialised.
#include "platform/hisbridge.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QPair>
#include <QSaveFile>
#include <QString>
#include <QXmlStreamReader>
#include <chrono>
#include <thread>

namespace {

enum Status { Ok = 0, NotInitialised = 1, BadConfig = 2, BadFixture = 3, WriteFailed = 4 };

using Section = QPair<QString, QList<QPair<QString, QString>>>;

struct State {
    bool initialised = false;
    QString folder;
    QString returnsFile;
    std::u16string card;
    int delayMs = 0;
    std::thread worker; // the answer on its way, when delayed
    QHash<QString, QList<Section>> answers;
    HisWindow* patientWindow = nullptr;

    State() = default;
    State(State&&) = default;
    State& operator=(State&&) = default; // only once the worker is finished
    ~State() {
        if (worker.joinable())
            worker.join();
    }
};

State& state() {
    static State s;
    return s;
}

bool readXml(const QString& path, QXmlStreamReader& xml, QFile& file) {
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    xml.setDevice(&file);
    return true;
}

int loadConfig(const QString& configPath, State& s) {
    QFile file;
    QXmlStreamReader xml;
    if (!readXml(configPath, xml, file))
        return BadConfig;
    QString fixture;
    bool found = false;
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("HisBridge"))
            continue;
        if (xml.name() == QLatin1String("Simulator")) {
            const auto a = xml.attributes();
            fixture = a.value(QLatin1String("fixture")).toString();
            s.card = a.value(QLatin1String("card")).toString().toStdU16String();
            s.delayMs = a.value(QLatin1String("delayMs")).toInt();
            const QString returns = a.value(QLatin1String("returns")).toString();
            s.returnsFile = s.folder + QLatin1Char('/') +
                            (returns.isEmpty() ? QStringLiteral("HisReturns.jsonl") : returns);
            found = true;
        }
        xml.skipCurrentElement();
    }
    if (xml.hasError() || !found || fixture.isEmpty())
        return BadConfig;

    QFile fixtureFile;
    QXmlStreamReader fx;
    if (!readXml(QDir(s.folder).absoluteFilePath(fixture), fx, fixtureFile))
        return BadFixture;
    if (!fx.readNextStartElement() || fx.name() != QLatin1String("Patients"))
        return BadFixture;
    while (fx.readNextStartElement()) {
        if (fx.name() != QLatin1String("Patient")) {
            fx.skipCurrentElement();
            continue;
        }
        const QString query = fx.attributes().value(QLatin1String("query")).toString().trimmed();
        QList<Section> sections;
        while (fx.readNextStartElement()) {
            Section sec{fx.name().toString(), {}};
            for (const QXmlStreamAttribute& a : fx.attributes())
                sec.second.append({a.name().toString(), a.value().toString()});
            sections.append(sec);
            fx.skipCurrentElement();
        }
        if (!query.isEmpty())
            s.answers.insert(query, sections);
    }
    return fx.hasError() ? BadFixture : Ok;
}

QString oneLine(QString v) {
    v.replace(QLatin1Char('\r'), QLatin1Char(' '));
    v.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return v;
}

// Writes the answer file, then tells the patient window.
bool answer(const QString& path, const QByteArray& ini, HisWindow* window) {
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(ini) != ini.size() || !out.commit())
        return false;
    if (window && window->postMessage)
        window->postMessage(window, WM_HIS_PATIENT_READY, 0, 0);
    return true;
}

// Waits for an answer still on its way, so that nothing is posted after HisFree.
void finishWorker() {
    if (state().worker.joinable())
        state().worker.join();
}

QJsonValue text(const char* p) {
    return p ? QJsonValue(QString::fromUtf8(p)) : QJsonValue(QJsonValue::Null);
}

} // namespace

extern "C" {

int HisInit(const char16_t* configPath, HisWindow* /*appWindow*/, HisWindow* patientWindow) {
    State fresh;
    const QString path = configPath ? QDir::fromNativeSeparators(QString::fromUtf16(configPath)) : QString();
    fresh.folder = QFileInfo(path).absolutePath();
    if (path.isEmpty())
        return BadConfig;
    if (const int rc = loadConfig(path, fresh); rc != Ok)
        return rc;
    fresh.patientWindow = patientWindow;
    fresh.initialised = true;
    finishWorker();
    state() = std::move(fresh);
    return Ok;
}

int HisFree(void) {
    finishWorker();
    const bool was = state().initialised;
    state() = State();
    return was ? Ok : NotInitialised;
}

int GetMzinfo(const char16_t* query) {
    State& s = state();
    if (!s.initialised)
        return NotInitialised;
    finishWorker();
    const auto it = s.answers.constFind(query ? QString::fromUtf16(query) : QString());
    if (it == s.answers.constEnd())
        return Ok;
    QByteArray ini;
    for (const Section& sec : *it) {
        ini += '[' + sec.first.toUtf8() + "]\n";
        for (const auto& kv : sec.second)
            ini += kv.first.toUtf8() + '=' + oneLine(kv.second).toUtf8() + '\n';
    }
    const QString path = s.folder + QStringLiteral("/HisPatient.ini");
    if (s.delayMs > 0) {
        s.worker = std::thread([path, ini, window = s.patientWindow, delay = s.delayMs] {
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            answer(path, ini, window);
        });
        return Ok;
    }
    return answer(path, ini, s.patientWindow) ? Ok : WriteFailed;
}

const char16_t* ReadYBCard(void) {
    const State& s = state();
    return s.initialised && !s.card.empty() ? s.card.c_str() : nullptr;
}

int Return_to_HisExam(const char* risPatientId, const char* hisPid, const char* archiveNo,
                      const char* hisItemId, const char* reportDoctor, const char* examDoctor,
                      const char* findings, const char* diagnosis, const char* serverFolder,
                      const char* pictureList, const char* scopeModel, double reportTime, double examTime) {
    const State& s = state();
    if (!s.initialised)
        return NotInitialised;
    QJsonArray row{
        text(risPatientId), text(hisPid),   text(archiveNo), text(hisItemId),    text(reportDoctor),
        text(examDoctor),   text(findings), text(diagnosis), text(serverFolder), text(pictureList),
        text(scopeModel),   reportTime,     examTime};
    QFile out(s.returnsFile);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Append))
        return WriteFailed;
    const QByteArray line = QJsonDocument(row).toJson(QJsonDocument::Compact) + '\n';
    return out.write(line) == line.size() ? Ok : WriteFailed;
}

} // extern "C"
