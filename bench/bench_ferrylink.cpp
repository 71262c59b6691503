// Ferrylink against curl doing the same work on a local file service, the two run in turns so that
// both see the same load: an upload of 20 stills of 300 KB in one request, and a delete. The budget
// is a ratio within one run (curl's time over Ferrylink's, medians of the rounds): whole run and
// transfer of the upload, and whole run of the delete, each at least 1.0. The load average is printed
// beside the figures, which are noisy on a busy machine while the ratios hold.
// Download and unpacking of a 100 MB archive: at most 250 MB peak resident; its time is shown beside
// curl fetching the same archive and unzip unpacking it.
//
// bench_ferrylink [program] measures another build of the tool in place of this one's.
#include "benchtime.h"
#include "fakes/fileservice.h"
#include "ferrylinkrun.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTextStream>
#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

qint64 SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QString LoadAverage() {
    QFile f("/proc/loadavg");
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    const QList<QByteArray> v = f.readAll().split(' ');
    return QString::fromLatin1(v.mid(0, 3).join(' '));
}

struct Sample {
    double totalMs = 0;    // process start to its end
    double startMs = 0;    // process start to the request's header at the service
    double transferMs = 0; // the request's header to its whole body at the service
};

using bench::Median;

void Start(QProcess& p, const QString& program, const QStringList& args, const QString& dir) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY"})
        env.remove(QString::fromLatin1(name));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(dir);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(program, args);
}

Sample RunOnce(sdtest::FileService& service, const QString& program, const QStringList& args,
               const QString& dir) {
    service.clear();
    QProcess p;
    const qint64 t0 = SteadyNs();
    Start(p, program, args, dir);
    p.waitForFinished(60000);
    const qint64 t1 = SteadyNs();
    Sample s;
    s.totalMs = (t1 - t0) / 1e6;
    const auto arrivals = service.arrivals();
    if (arrivals.size() != 1 || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s: no request reached the service\n", qPrintable(program));
        std::exit(2);
    }
    s.startMs = (arrivals[0].first - t0) / 1e6;
    s.transferMs = (arrivals[0].second - arrivals[0].first) / 1e6;
    return s;
}

struct Series {
    QList<double> total, start, transfer;
    void add(const Sample& s) {
        total << s.totalMs;
        start << s.startMs;
        transfer << s.transferMs;
    }
};

// Runs both in turns, each round with the other one first, so neither always finds the caches warm.
void Compare(sdtest::FileService& service, const QString& ferry, const QStringList& ferryArgs,
             const QStringList& curlArgs, const QString& dir, int rounds, Series& f, Series& c) {
    RunOnce(service, ferry, ferryArgs, dir); // warm the caches
    RunOnce(service, "curl", curlArgs, dir);
    for (int i = 0; i < rounds; ++i) {
        if (i % 2 == 0) {
            f.add(RunOnce(service, ferry, ferryArgs, dir));
            c.add(RunOnce(service, "curl", curlArgs, dir));
        } else {
            c.add(RunOnce(service, "curl", curlArgs, dir));
            f.add(RunOnce(service, ferry, ferryArgs, dir));
        }
    }
}

// Peak resident size of a running process in MB, sampled until it ends.
double WaitAndSamplePeak(QProcess& p) {
    double peakMb = 0;
    const QString status = QStringLiteral("/proc/%1/status").arg(p.processId());
    while (!p.waitForFinished(5)) {
        QFile f(status);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                peakMb = std::max(peakMb, line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0);
    }
    return peakMb;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString ferry = app.arguments().value(1, sdtest::FerrylinkProgram());
    const int rounds = 21;
    const int files = 20;
    const int size = 300 * 1024;
    QTextStream out(stdout);
    out << "load average before: " << LoadAverage() << "\n";

    sdtest::FileService service;
    sdtest::FerrylinkFolder tool;
    tool.configure(service.address());
    QStringList paths;
    QStringList curlArgs = {"-s", "-o", "/dev/null", "--noproxy", "*", "-H", "Expect:"};
    for (int i = 0; i < files; ++i) {
        QByteArray data(size, Qt::Uninitialized);
        for (int j = 0; j < size; ++j)
            data[j] = char((j * 7 + i) & 0xff);
        const QString rel = QStringLiteral("study/NJ%1.jpg").arg(i, 3, 10, QLatin1Char('0'));
        tool.write(rel, data);
        paths << tool.file(rel);
        curlArgs << "-F"
                 << "files=@" + tool.file(rel) + ";type=application/octet-stream";
    }
    const QString subPath = "\\2024\\03\\05\\080709123";
    curlArgs << "-F"
             << "subPath=" + subPath << service.address() + "api/Filefrans/UploadMultipartFileYs";
    const QStringList ferryArgs = {"-s", subPath, "-f", paths.join(',')};

    Series fu, cu;
    Compare(service, ferry, ferryArgs, curlArgs, tool.path(), rounds, fu, cu);
    const double mb = double(files) * size / (1024.0 * 1024.0);
    const double fT = Median(fu.transfer), cT = Median(cu.transfer);
    const double fRun = Median(fu.total), cRun = Median(cu.total);
    const double transferRatio = cT / fT;
    const double runRatio = cRun / fRun;

    out << QString::asprintf("upload of %d files of %d KB (%.1f MB), median of %d rounds\n", files,
                             size / 1024, mb, rounds);
    out << QString::asprintf("              run ms  start-to-request ms  transfer ms  transfer MB/s\n");
    out << QString::asprintf("Ferrylink  %9.1f  %19.1f  %11.1f  %13.0f\n", fRun, Median(fu.start), fT,
                             mb / (fT / 1000));
    out << QString::asprintf("curl       %9.1f  %19.1f  %11.1f  %13.0f\n", cRun, Median(cu.start), cT,
                             mb / (cT / 1000));
    out << QString::asprintf("upload ratio curl/Ferrylink: whole run %.2f, transfer %.2f (budget >= 1.00 each: %s)\n",
                             runRatio, transferRatio, bench::Verdict(runRatio >= 1.0 && transferRatio >= 1.0));

    const QStringList ferryDelete = {"-s", subPath, "-f", "NJ000.jpg", "-o", "d"};
    const QStringList curlDelete = {"-s",      "-o", "/dev/null", "--noproxy", "*", "-F", "subPath=" + subPath,
                                    "-F",      "fileName=NJ000.jpg",
                                    service.address() + "api/Filefrans/DeleteFile"};
    Series fd, cd;
    Compare(service, ferry, ferryDelete, curlDelete, tool.path(), rounds, fd, cd);
    const double deleteRatio = Median(cd.total) / Median(fd.total);
    out << QString::asprintf("delete, whole run ms: Ferrylink %.1f, curl %.1f; ratio %.2f (budget >= 1.00: %s)\n",
                             Median(fd.total), Median(cd.total), deleteRatio, bench::Verdict(deleteRatio >= 1.0));

    QList<sdtest::ZipEntry> entries;
    for (int i = 0; i < 5; ++i) {
        QByteArray data(20 * 1024 * 1024, Qt::Uninitialized);
        QRandomGenerator(i + 1).fillRange(reinterpret_cast<quint32*>(data.data()), data.size() / 4);
        entries.append({QByteArray("big/part") + QByteArray::number(i) + ".bin", data});
    }
    const QByteArray zip = sdtest::MakeZip(entries);
    entries.clear();
    service.setAnswer("/api/Filefrans/DownLoadDir", sdtest::ServiceAnswer::Zip(zip));
    // The peak is read from the running process: a forked child starts out sharing this process's pages.
    QProcess down;
    const qint64 d0 = SteadyNs();
    Start(down, ferry, {"-s", subPath, "-o", "p"}, tool.path());
    down.waitForStarted();
    const double peakMb = WaitAndSamplePeak(down);
    const double downMs = (SteadyNs() - d0) / 1e6;
    const bool unpacked =
        down.exitCode() == 0 &&
        QFileInfo(tool.localRoot() + "/2024/03/05/080709123/big/part4.bin").size() == 20 * 1024 * 1024;
    out << QString::asprintf("download and unpacking of a %.0f MB archive: %.0f ms, peak resident %.0f MB "
                             "(budget <= 250 MB: %s)%s\n",
                             zip.size() / (1024.0 * 1024.0), downMs, peakMb, bench::Verdict(peakMb <= 250),
                             unpacked ? "" : ", NOT UNPACKED");
    if (!QStandardPaths::findExecutable("unzip").isEmpty()) {
        const QString scratch = tool.file("curl-down");
        QDir().mkpath(scratch);
        QProcess curlDown;
        const qint64 c0 = SteadyNs();
        Start(curlDown, "sh",
              {"-c", "curl -s --noproxy '*' -F 'subPath=" + subPath + "' -o " + scratch + "/folder.zip " +
                         service.address() + "api/Filefrans/DownLoadDir && unzip -q -o " + scratch +
                         "/folder.zip -d " + scratch},
              tool.path());
        curlDown.waitForFinished(120000);
        out << QString::asprintf("the same archive by curl and unzip: %.0f ms\n", (SteadyNs() - c0) / 1e6);
    }
    out << "load average after: " << LoadAverage() << "\n";

    const bool ok = runRatio >= 1.0 && transferRatio >= 1.0 && deleteRatio >= 1.0 && unpacked && peakMb <= 250;
    out << (ok ? "PASS\n" : "FAIL\n");
    return ok ? 0 : 1;
}
