#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tessaly::cli {

// The whole of a loose picture file; a file that cannot be read raises `Error` naming it and
// the reason.
std::vector<std::uint8_t> ReadPictureInput(const std::filesystem::path& path);

// The file name as shown in messages (UTF-8 as the system gives it).
std::string ShownPath(const std::filesystem::path& path);

} // namespace tessaly::cli
