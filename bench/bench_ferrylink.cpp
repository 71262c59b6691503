// Ferrylink against a local file service.
// Upload of 20 stills of 300 KB, against curl sending the same files in one request: at least 80% of
// curl's throughput, and the start of the process to the first request within 50 ms.
// Download and unpacking of a 100 MB archive: at most 250 MB peak resident.
#include "fakes/fileservice.h"
#include "ferrylinkrun.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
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

struct Sample {
    double totalMs = 0;    // process start to its end
    double startMs = 0;    // process start to the request's header at the service
    double transferMs = 0; // the request's header to its whole body at the service
};

double Median(QList<double> v) {
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

Sample RunOnce(sdtest::FileService& service, const QString& program, const QStringList& args,
               const QString& dir) {
    service.clear();
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    const qint64 t0 = SteadyNs();
    p.start(program, args);
    p.waitForFinished(60000);
    const qint64 t1 = SteadyNs();
    Sample s;
    s.totalMs = (t1 - t0) / 1e6;
    const auto arrivals = service.arrivals();
    if (arrivals.size() != 1 || p.exitCode() != 0) {
        std::fprintf(stderr, "%s: no request reached the service\n", qPrintable(program));
        std::exit(2);
    }
    s.startMs = (arrivals[0].first - t0) / 1e6;
    s.transferMs = (arrivals[0].second - arrivals[0].first) / 1e6;
    return s;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = 15;
    const int files = 20;
    const int size = 300 * 1024;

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

    QList<double> fTotal, fStart, fTransfer, cTotal, cStart, cTransfer;
    RunOnce(service, sdtest::FerrylinkProgram(), ferryArgs, tool.path()); // warm the caches
    RunOnce(service, "curl", curlArgs, tool.path());
    for (int i = 0; i < rounds; ++i) {
        const Sample f = RunOnce(service, sdtest::FerrylinkProgram(), ferryArgs, tool.path());
        const Sample c = RunOnce(service, "curl", curlArgs, tool.path());
        fTotal << f.totalMs, fStart << f.startMs, fTransfer << f.transferMs;
        cTotal << c.totalMs, cStart << c.startMs, cTransfer << c.transferMs;
    }
    const double mb = double(files) * size / (1024.0 * 1024.0);
    const double fT = Median(fTransfer), cT = Median(cTransfer);
    const double fRun = Median(fTotal), cRun = Median(cTotal);
    const double transferRatio = cT / fT;
    const double runRatio = cRun / fRun;
    const double start = Median(fStart);

    QTextStream out(stdout);
    out << QString::asprintf("upload of %d files of %d KB (%.1f MB), median of %d rounds\n", files,
                             size / 1024, mb, rounds);
    out << QString::asprintf("              run ms  start-to-request ms  transfer ms  transfer MB/s\n");
    out << QString::asprintf("Ferrylink  %9.1f  %19.1f  %11.1f  %13.0f\n", fRun, start, fT, mb / (fT / 1000));
    out << QString::asprintf("curl       %9.1f  %19.1f  %11.1f  %13.0f\n", cRun, Median(cStart), cT,
                             mb / (cT / 1000));
    out << QString::asprintf(
        "throughput ratio Ferrylink/curl: transfer %.2f (budget >= 0.80); whole run %.2f\n", transferRatio,
        runRatio);
    out << QString::asprintf("start of the process to the first request: %.1f ms (budget <= 50 ms)\n", start);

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
    down.setWorkingDirectory(tool.path());
    down.setStandardOutputFile(QProcess::nullDevice());
    down.setStandardErrorFile(QProcess::nullDevice());
    const qint64 d0 = SteadyNs();
    down.start(sdtest::FerrylinkProgram(), {"-s", subPath, "-o", "p"});
    down.waitForStarted();
    double peakMb = 0;
    const QString status = QStringLiteral("/proc/%1/status").arg(down.processId());
    while (!down.waitForFinished(5)) {
        QFile f(status);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                peakMb = std::max(peakMb, line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0);
    }
    const double downMs = (SteadyNs() - d0) / 1e6;
    const bool unpacked =
        down.exitCode() == 0 &&
        QFileInfo(tool.localRoot() + "/2024/03/05/080709123/big/part4.bin").size() == 20 * 1024 * 1024;
    out << QString::asprintf("download and unpacking of a %.0f MB archive: %.0f ms, peak resident %.0f MB "
                             "(budget <= 250 MB)%s\n",
                             zip.size() / (1024.0 * 1024.0), downMs, peakMb,
                             unpacked ? "" : ", NOT UNPACKED");

    // The process start is budgeted on its own, so the throughput is that of the transfer itself.
    const bool ok = transferRatio >= 0.8 && start <= 50 && unpacked && peakMb <= 250;
    out << (ok ? "PASS\n" : "FAIL\n");
    return ok ? 0 : 1;
}
