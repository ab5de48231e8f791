#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace tessaly {

// The SHA-256 digest of the bytes, as 64 lower-case hex digits.
std::string Sha256Hex(std::span<const std::uint8_t> bytes);
// The same of a regular file's whole content, read in pieces; read failures raise `Error`
// naming the file.
std::string FileSha256Hex(const std::filesystem::path& path);

} // namespace tessaly
