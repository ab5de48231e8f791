// A whole extraction over arbitrary archive bytes: every entry extracted into a folder of its
// own, once converted (pictures, scenario text) and once raw. Nothing may appear outside that
// folder, no written file may lie anywhere but directly in it, and only tessaly::Error may come
// out. VSP, QNT and 16-bit PMS pictures decode in-process, as the plug-ins built from plugins/
// do, on the road the command line takes for them.
#include "archive/ArchiveReader.h"
#include "base/ByteSource.h"
#include "base/Error.h"
#include "pluginhost/InProcessPlugIn.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// root/d1/…/d8/out: an escape of up to eight levels lands inside root and is seen there; each
// written path is also checked to sit directly in out.
struct Folders {
    fs::path root;
    fs::path out;
};

const Folders& TheFolders() {
    static const Folders folders = [] {
        Folders f;
        f.root = fs::temp_directory_path() / ("tessaly-extract-fuzz-" + std::to_string(getpid()));
        fs::remove_all(f.root);
        fs::path deep = f.root;
        for (int level = 1; level <= 8; ++level)
            deep /= "d" + std::to_string(level);
        f.out = deep / "out";
        fs::create_directories(f.out);
        f.root = fs::canonical(f.root);
        f.out = fs::canonical(f.out);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(TheFolders().root, ec);
        });
        return f;
    }();
    return folders;
}

[[noreturn]] void Escaped(const fs::path& path) {
    std::fprintf(stderr, "extract_fuzz: a file outside the output folder: %s\n", path.c_str());
    std::abort();
}

// Everything under root is the chain of folders down to out, or inside out.
void CheckNothingOutside(const Folders& folders) {
    for (auto it = fs::recursive_directory_iterator(folders.root);
         it != fs::recursive_directory_iterator(); ++it) {
        const fs::path& path = it->path();
        const auto [end, rest] =
            std::mismatch(path.begin(), path.end(), folders.out.begin(), folders.out.end());
        const bool on_chain = rest == folders.out.end() || end == path.end();
        if (!on_chain || (end == path.end() && !it->is_directory()))
            Escaped(path);
        if (rest == folders.out.end())
            it.disable_recursion_pending(); // inside out: anything goes
    }
}

void ExtractAll(tessaly::TUnAld& archive, const tessaly::ExtractOptions& options,
                const Folders& folders) {
    for (const tessaly::ArchiveEntry& entry : archive.Entries()) {
        if (entry.data_size > (1 << 20))
            continue;
        try {
            const tessaly::ExtractResult result =
                archive.ExtractEntry(entry.number, folders.out, options);
            if (result.outcome == tessaly::ExtractOutcome::Written &&
                fs::weakly_canonical(result.path).parent_path() != folders.out)
                Escaped(result.path);
        } catch (const tessaly::Error&) {
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const Folders& folders = TheFolders();
    // The first byte chooses the kind, which the name tells, and the converted picture format.
    static const char* const kNames[] = {"FUZZ.ALD", "FUZZCG.DAT", "FUZZDISK.DAT"};
    try {
        tessaly::TUnAld archive(std::make_unique<tessaly::MemoryByteSource>(
                                    std::vector<std::uint8_t>(data + 1, data + size)),
                                kNames[data[0] % 3]);
        archive.OnConfirmOverwrite = [](const fs::path&) { return tessaly::OverwriteAnswer::Yes; };
        // The plug-in files are only names here: in-process ones are not looked for on disk, and
        // no plug-in is ever loaded.
        archive.PluginDecoder = nullptr;
        archive.InProcessPlugIns = {{"ifvsp.spi", &tessaly::kOwnVspPlugIn},
                                    {"ifpms.spi", &tessaly::kOwnPmsPlugIn},
                                    {"ifqnt.spi", &tessaly::kOwnQntPlugIn}};
        tessaly::ExtractOptions converted;
        converted.pms_to_bmp = converted.vsp_to_bmp = converted.sco_to_txt = true;
        converted.qnt_to_bmp = true;
        converted.vsp_plugin = "ifvsp.spi";
        converted.pms_plugin = "ifpms.spi";
        converted.qnt_plugin = "ifqnt.spi";
        converted.image_format =
            (data[0] & 4) ? tessaly::ImageFileFormat::Png : tessaly::ImageFileFormat::Bmp;
        ExtractAll(archive, converted, folders);
        ExtractAll(archive, tessaly::ExtractOptions{}, folders);
    } catch (const tessaly::Error&) {
    }
    CheckNothingOutside(folders);
    std::error_code ec;
    for (const auto& item : fs::directory_iterator(folders.out, ec))
        fs::remove_all(item.path(), ec);
    return 0;
}
