// The archive reader over arbitrary files of each kind: open, select every entry, read and
// decode it. Only tessaly::Error may come out, and nothing may read outside its buffers.
#include "archive/ArchiveReader.h"
#include "base/Error.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    static const char* const kNames[] = {"FUZZ.ALD", "FUZZCG.DAT", "FUZZDISK.DAT"};
    static const std::filesystem::path folder = [] {
        auto path =
            std::filesystem::temp_directory_path() / ("tessaly-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        return path;
    }();
    const std::filesystem::path file = folder / kNames[data[0] % 3];
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    try {
        tessaly::TUnAld archive(file);
        for (std::int32_t k = 1; k <= archive.Count(); ++k) {
            try {
                archive.SelectEntry(k);
                if (archive.DataSize() > (1 << 20))
                    continue;
                archive.ReadEntry();
                tessaly::Bitmap bitmap;
                archive.LoadImage(bitmap, {});
                std::vector<std::string> lines;
                archive.LoadScenarioText(lines);
            } catch (const tessaly::Error&) {
            }
        }
    } catch (const tessaly::Error&) {
    }
    return 0;
}
