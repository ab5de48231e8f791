/*
 * Gives the tests their folders, whole-file reading and writing, hex and SHA-256 text, and a
 * scratch folder tied to an object's lifetime. The two base folders come from macros, so they are
 * fixed when the tests are compiled.
 */
#include "support/TestData.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <openssl/evp.h>
#include <random>
#include <sstream>
#include <stdexcept>

namespace tessaly::test {

std::filesystem::path DataDir() {
    return TESSALY_TEST_DATA_DIR;
}

std::filesystem::path FixturePath(const std::string& relative) {
    return DataDir() / "fixtures" / relative;
}

std::filesystem::path BinDir() {
    return TESSALY_BIN_DIR;
}

std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFileBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Catches both a file that did not open and a write that failed, as the stream keeps its error
    // state.
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::uint8_t> Hex(const std::string& text) {
    std::vector<std::uint8_t> out;
    std::istringstream in(text);
    std::string pair;
    // std::stoul throws on a group that is no number, such as "zz".
    while (in >> pair)
        out.push_back(static_cast<std::uint8_t>(std::stoul(pair, nullptr, 16)));
    return out;
}

std::string Sha256Hex(const std::uint8_t* data, std::size_t size) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data, size, digest, &length, EVP_sha256(), nullptr);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 0x0F];
    }
    return out;
}

TempDir::TempDir() {
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = std::filesystem::temp_directory_path() /
                         ("tessaly-test-" + std::to_string(rd()) + std::to_string(rd()));
        // False means the name is already taken, so another is tried. The folder held is therefore
        // one this object made, and the destructor may delete it whole.
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ec;
    // With an error_code a failed removal is ignored; an exception leaving a destructor would end
    // the program.
    std::filesystem::remove_all(path_, ec);
}

} // namespace tessaly::test
