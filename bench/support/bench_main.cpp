// The entry point of every benchmark: Google Benchmark's runner inside a Qt application (the SQL
// driver plugins need one; with the widgets built it is a QApplication on the offscreen platform).

#include <benchmark/benchmark.h>

#include <clocale>

#ifdef ASTRALDA_BENCH_WIDGETS
#include "forms/window_module.hpp"

#include <QApplication>
using BenchApplication = QApplication;
#else
#include <QCoreApplication>
using BenchApplication = QCoreApplication;
#endif

int main(int argc, char** argv) {
#ifdef ASTRALDA_BENCH_WIDGETS
    qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    BenchApplication app(argc, argv);
#ifdef ASTRALDA_BENCH_WIDGETS
    // The windows the program loads as a module are linked into the benchmarks.
    windows::use_linked_windows(*astralda_windows_api(windows::API_VERSION));
#endif
    // The application takes the numeric locale from the environment; the runner prints its
    // figures with printf, so under a Spanish locale they would come out with decimal commas and
    // no longer compare (or parse) alike across machines.
    std::setlocale(LC_NUMERIC, "C");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
