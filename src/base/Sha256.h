#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

namespace tessaly {

// The SHA-256 digest of the bytes, as 64 lower-case hex digits.
std::string Sha256Hex(std::span<const std::uint8_t> bytes);
// The same of a regular file's whole content, read in pieces; read failures raise `Error`
// naming the file.
std::string FileSha256Hex(const std::filesystem::path& path);

// A SHA-256 digest taken piece by piece, for bytes that pass through in chunks: the same digest
// as `Sha256Hex` of all the pieces one after the other.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;

    void Add(std::span<const std::uint8_t> bytes);
    // The digest of everything added, as 64 lower-case hex digits; it takes no more bytes after.
    std::string Hex();

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace tessaly
