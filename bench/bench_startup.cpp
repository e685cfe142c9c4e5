// Start-up to "ready": the program and an empty Qt Widgets window that prints the same line,
// started one after the other in every iteration so that both meet the same load of a shared
// machine. At the ready line each process's mapped shared libraries are counted and its resident
// memory read from /proc. The figures of interest are the medians of the repetitions
// (--benchmark_repetitions) and the ratio of the two times. The program starts on a data folder of
// its own (a temporary folder holding a copy of the prepared catalogue as the user's database, as a
// first start leaves it) and with its settings in another, so that it neither reads nor writes the
// user's. The child processes use the X display when DISPLAY is set (run under xvfb-run), else the
// offscreen platform.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <set>
#include <stdexcept>
#include <string>

namespace {

struct Start {
    double ms = 0.0;
    int libraries = 0;
    double resident_mib = 0.0;
};

// Distinct shared-object files mapped by the process.
int mapped_libraries(qint64 pid) {
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read the process's maps");
    }
    std::set<QByteArray> files;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const int slash = line.indexOf('/');
        if (slash >= 0 && line.indexOf(".so", slash) >= 0) {
            files.insert(line.mid(slash));
        }
    }
    return static_cast<int>(files.size());
}

double resident_mib(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read the process's status");
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').front().toDouble() / 1024.0;
        }
    }
    return 0.0;
}

// The data and settings folders the program starts on, made once for the whole run.
class Folders {
public:
    Folders() {
        if (!root_.isValid() || !QDir().mkpath(data()) || !QDir().mkpath(settings()) ||
            !QFile::copy(QStringLiteral(ASTRALDA_PREPARED_CATALOGUE),
                         data() + QStringLiteral("/objects.db"))) {
            throw std::runtime_error("cannot prepare the data folder from " +
                                     std::string(ASTRALDA_PREPARED_CATALOGUE));
        }
    }
    QString data() const { return root_.filePath(QStringLiteral("data")); }
    QString settings() const { return root_.filePath(QStringLiteral("settings")); }

private:
    QTemporaryDir root_;
};

Start start_to_ready(const QString& program) {
    static const Folders folders;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ASTRALDA_DATA_DIR"), folders.data());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), folders.settings());
    env.insert(QStringLiteral("ASTRALDA_REPORT_READY"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), env.contains(QStringLiteral("DISPLAY"))
                                                      ? QStringLiteral("xcb")
                                                      : QStringLiteral("offscreen"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    clock.start();
    p.start(program, {});
    QByteArray out;
    while (!out.contains("astralda: ready\n")) {
        if (!p.waitForReadyRead(30000)) {
            throw std::runtime_error("no ready line from " + program.toStdString());
        }
        out += p.readAllStandardOutput();
    }
    Start s;
    s.ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    s.libraries = mapped_libraries(p.processId());
    s.resident_mib = resident_mib(p.processId());
    p.kill();
    p.waitForFinished();
    return s;
}

void BM_StartToReady(benchmark::State& state) {
    Start empty;
    Start program;
    for (auto _ : state) {
        empty = start_to_ready(QStringLiteral(EMPTY_WINDOW_PATH));
        program = start_to_ready(QStringLiteral(ASTRALDA_PATH));
        state.SetIterationTime(program.ms / 1000.0);
    }
    state.counters["empty_ms"] = empty.ms;
    state.counters["program_ms"] = program.ms;
    state.counters["ratio"] = program.ms / empty.ms;
    state.counters["empty_libs"] = empty.libraries;
    state.counters["program_libs"] = program.libraries;
    state.counters["empty_MiB"] = empty.resident_mib;
    state.counters["program_MiB"] = program.resident_mib;
}
BENCHMARK(BM_StartToReady)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(9)
    ->Unit(benchmark::kMillisecond);

} // namespace
