#include "base/Sha256.h"

#include "base/Error.h"
#include "base/ReadOnlyFile.h"

#include <array>
#include <memory>
#include <openssl/evp.h>
#include <vector>

namespace tessaly {
namespace {

struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using Context = std::unique_ptr<EVP_MD_CTX, ContextFree>;

// The SHA-256 implementation, looked up once: given `EVP_sha256()`, OpenSSL 3 looks it up again
// on every `EVP_DigestInit_ex`, which took longer than hashing a small entry.
const EVP_MD* Method() {
#if OPENSSL_VERSION_NUMBER >= 0x30000000L
    static EVP_MD* const fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    if (fetched != nullptr)
        return fetched;
#endif
    return EVP_sha256();
}

Context NewContext() {
    Context context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), Method(), nullptr) != 1)
        throw Error("SHA-256 is not available");
    return context;
}

std::string Finish(EVP_MD_CTX* context) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context, digest.data(), &length) != 1)
        throw Error("SHA-256 is not available");
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        hex += kDigits[digest[i] >> 4];
        hex += kDigits[digest[i] & 0x0F];
    }
    return hex;
}

} // namespace

std::string Sha256Hex(std::span<const std::uint8_t> bytes) {
    const Context context = NewContext();
    EVP_DigestUpdate(context.get(), bytes.data(), bytes.size());
    return Finish(context.get());
}

std::string FileSha256Hex(const std::filesystem::path& path) {
    const ReadOnlyFile file(path);
    const Context context = NewContext();
    std::vector<std::uint8_t> buffer(std::size_t{1} << 16);
    std::int64_t offset = 0;
    for (;;) {
        const std::size_t got = file.read_at(offset, buffer);
        if (got == 0)
            break;
        EVP_DigestUpdate(context.get(), buffer.data(), got);
        offset += static_cast<std::int64_t>(got);
    }
    return Finish(context.get());
}

struct Sha256::State {
    Context context = NewContext();
};

Sha256::Sha256() : state_(std::make_unique<State>()) {}
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::Add(std::span<const std::uint8_t> bytes) {
    EVP_DigestUpdate(state_->context.get(), bytes.data(), bytes.size());
}

std::string Sha256::Hex() {
    return Finish(state_->context.get());
}

} // namespace tessaly
