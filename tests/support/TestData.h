#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tessaly::test {

// The folder of the tests' own data (the fixture copies live under fixtures/).
std::filesystem::path DataDir();
std::filesystem::path FixturePath(const std::string& relative);
// The folder the build puts the programs and plug-ins in.
std::filesystem::path BinDir();

std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// Bytes from a string of hex pairs separated by spaces ("01 02 FF").
std::vector<std::uint8_t> Hex(const std::string& text);

std::string Sha256Hex(const std::uint8_t* data, std::size_t size);
inline std::string Sha256Hex(const std::vector<std::uint8_t>& bytes) {
    return Sha256Hex(bytes.data(), bytes.size());
}

// A fresh, empty folder under the system's temporary folder, removed when this goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace tessaly::test
