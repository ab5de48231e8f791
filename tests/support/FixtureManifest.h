#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace tessaly::test {

// The fixtures' MANIFEST.json, read once.
const nlohmann::json& Manifest();

// The manifest's record of entry `index` (1-based) of the archive at `archive`, a path as the
// manifest names it ("archives/FIXA.ALD"); throws when there is none.
const nlohmann::json& ManifestEntry(const std::string& archive, int index);

// The entry's bytes straight from the archive file: `size` bytes at `data_offset`.
std::vector<std::uint8_t> ManifestEntryBytes(const std::string& archive, int index);

} // namespace tessaly::test
