/*
 * Looks up archive entries in the fixtures' JSON manifest and cuts their bytes out of the archive
 * files. The lookups all go through one parsed copy that lives until the program ends, so the
 * references handed out stay valid.
 */
#include "support/FixtureManifest.h"

#include "support/TestData.h"

#include <fstream>
#include <stdexcept>

namespace tessaly::test {

const nlohmann::json& Manifest() {
    // Parsed on the first call. If that throws, the static stays uninitialised and the next call
    // tries again.
    static const nlohmann::json manifest = [] {
        std::ifstream in(FixturePath("MANIFEST.json"));
        if (!in)
            throw std::runtime_error("cannot open the fixtures' MANIFEST.json");
        return nlohmann::json::parse(in);
    }();
    return manifest;
}

const nlohmann::json& ManifestEntry(const std::string& archive, int index) {
    for (const auto& a : Manifest().at("archives")) {
        if (a.at("path") != archive)
            continue;
        for (const auto& e : a.at("entries"))
            if (e.at("index") == index)
                return e;
    }
    throw std::runtime_error("no entry " + std::to_string(index) + " of " + archive +
                             " in MANIFEST.json");
}

std::vector<std::uint8_t> ManifestEntryBytes(const std::string& archive, int index) {
    const auto& entry = ManifestEntry(archive, index);
    const auto offset = entry.at("data_offset").get<std::size_t>();
    const auto size = entry.at("size").get<std::size_t>();
    const std::vector<std::uint8_t> file = ReadFileBytes(FixturePath(archive));
    // Written as a subtraction because `offset + size` could wrap around for huge values and pass
    // the check.
    if (offset > file.size() || size > file.size() - offset)
        throw std::runtime_error(archive + ": entry " + std::to_string(index) +
                                 " lies outside the file");
    return {file.begin() + static_cast<std::ptrdiff_t>(offset),
            file.begin() + static_cast<std::ptrdiff_t>(offset + size)};
}

} // namespace tessaly::test
