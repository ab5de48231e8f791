// The archive reader over arbitrary bytes of each kind, held in memory: open, select every
// entry, read and decode it. Only tessaly::Error may come out, and nothing may read outside its
// buffers.
#include "archive/ArchiveReader.h"
#include "base/ByteSource.h"
#include "base/Error.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    // The first byte chooses the kind, which the name tells.
    static const char* const kNames[] = {"FUZZ.ALD", "FUZZCG.DAT", "FUZZDISK.DAT"};
    auto source = std::make_unique<tessaly::MemoryByteSource>(
        std::vector<std::uint8_t>(data + 1, data + size));
    try {
        tessaly::TUnAld archive(std::move(source), kNames[data[0] % 3]);
        for (const tessaly::ArchiveEntry& entry : archive.Entries()) {
            try {
                archive.SelectEntry(entry.number);
                if (entry.data_size > (1 << 20))
                    continue;
                archive.ReadEntry(entry);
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
