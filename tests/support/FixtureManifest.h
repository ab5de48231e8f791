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

// Whether the entry is a picture that only its format's own decoder reads so far (QNT), not yet
// the picture files, the plug-ins or the command line: their fixture tests pass it by, and the
// format's own tests check it against the manifest.
bool OwnDecoderOnly(const nlohmann::json& entry);

// The entry's bytes straight from the archive file: `size` bytes at `data_offset`.
std::vector<std::uint8_t> ManifestEntryBytes(const std::string& archive, int index);

} // namespace tessaly::test
