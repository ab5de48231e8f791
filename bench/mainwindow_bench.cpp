// Opening and listing a 2,999-entry .ALD in the main window: the kind test, the reader's
// opening (which reads the index), one list line per entry value, the progress bar, and the
// pending messages let run once a frame, and the window painted with the list. Runs on the
// offscreen platform with settings of its own.
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSALY_BENCH=ON
//   cmake --build build-bench --target tessaly_bench_mainwindow
//   build-bench/bin/tessaly_bench_mainwindow

#include "archive/ArchiveReader.h"
#include "settings/Settings.h"
#include "support/ArchiveBuilder.h"
#include "windows/MainWindow.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

QString MakeArchive(const QTemporaryDir& folder) {
    std::vector<tessaly::test::AldEntry> entries;
    for (int i = 1; i <= tessaly::TUnAld::kMaxCount; ++i) {
        entries.push_back({"CG" + std::to_string(10000 + i) + ".PMS",
                           std::vector<std::uint8_t>(64 + i % 512, 0x5A)});
    }
    const std::vector<std::uint8_t> image = tessaly::test::BuildAld(entries);
    const QString path = folder.filePath("BENCH.ALD");
    std::ofstream(path.toStdString(), std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()),
               static_cast<std::streamsize>(image.size()));
    return path;
}

void BM_OpenAndList2999(benchmark::State& state) {
    QTemporaryDir folder;
    const QString path = MakeArchive(folder);
    tessaly::TMainForm form;
    form.show();
    for (auto _ : state) {
        if (!form.OpenArchive(path)) {
            state.SkipWithError("the archive did not open");
            break;
        }
        // The list shown: its paint and whatever the opening left for the event loop.
        form.repaint();
        QApplication::processEvents();
    }
    state.counters["entries"] = tessaly::Archive ? tessaly::Archive->Count() : 0;
    tessaly::Archive.reset();
}
BENCHMARK(BM_OpenAndList2999)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir settings;
    ::setenv("XDG_CONFIG_HOME", settings.filePath("config").toLocal8Bit().constData(), 1);
    ::setenv("XDG_RUNTIME_DIR", settings.filePath("runtime").toLocal8Bit().constData(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
