#include "base/Sha256.h"

#include "base/Error.h"
#include "base/ReadOnlyFile.h"

#include <array>
#include <dlfcn.h>
#include <fmt/format.h>
#include <memory>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <vector>

namespace tessaly {
namespace {

// OpenSSL's digest functions, taken from the C library's copy of libcrypto when the first
// digest is asked for. Linked in, libcrypto would be loaded and relocated at every start of
// every program here, which took longer than listing a big archive's names; only manifests
// need it.
struct Crypto {
    decltype(&EVP_MD_CTX_new) ctx_new = nullptr;
    decltype(&EVP_MD_CTX_free) ctx_free = nullptr;
    decltype(&EVP_DigestInit_ex) init = nullptr;
    decltype(&EVP_DigestUpdate) update = nullptr;
    decltype(&EVP_DigestFinal_ex) final = nullptr;
    // The SHA-256 implementation, looked up once: given `EVP_sha256()`, OpenSSL 3 looks it up
    // again on every `EVP_DigestInit_ex`, which took longer than hashing a small entry.
    const EVP_MD* method = nullptr;
};

const Crypto& Functions() {
    static const Crypto crypto = [] {
        Crypto c;
        // By its versioned name, from the system's library folders only.
        const std::string name = fmt::format("libcrypto.so.{}", OPENSSL_VERSION_MAJOR);
        void* library = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return c; // kept loaded for the life of the process when found
        const auto symbol = [library]<typename Function>(Function& function, const char* which) {
            function = reinterpret_cast<Function>(::dlsym(library, which));
        };
        symbol(c.ctx_new, "EVP_MD_CTX_new");
        symbol(c.ctx_free, "EVP_MD_CTX_free");
        symbol(c.init, "EVP_DigestInit_ex");
        symbol(c.update, "EVP_DigestUpdate");
        symbol(c.final, "EVP_DigestFinal_ex");
        decltype(&EVP_MD_fetch) fetch = nullptr;
        decltype(&EVP_sha256) sha256 = nullptr;
        decltype(&OPENSSL_init_crypto) start = nullptr;
        symbol(fetch, "EVP_MD_fetch");
        symbol(sha256, "EVP_sha256");
        symbol(start, "OPENSSL_init_crypto");
        // A digest needs no configuration file: reading it would also give the thread that
        // happens to ask first (a worker, often) error state that nothing frees.
        if (start != nullptr)
            start(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
        if (fetch != nullptr)
            c.method = fetch(nullptr, "SHA256", nullptr);
        if (c.method == nullptr && sha256 != nullptr)
            c.method = sha256();
        if (!c.ctx_new || !c.ctx_free || !c.init || !c.update || !c.final || !c.method)
            c = Crypto{};
        return c;
    }();
    return crypto;
}

struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { Functions().ctx_free(context); }
};
using Context = std::unique_ptr<EVP_MD_CTX, ContextFree>;

void Update(EVP_MD_CTX* context, const void* bytes, std::size_t size) {
    Functions().update(context, bytes, size);
}

Context NewContext() {
    const Crypto& crypto = Functions();
    if (crypto.ctx_new == nullptr)
        throw Error(fmt::format("SHA-256 is not available: libcrypto.so.{} cannot be loaded",
                                OPENSSL_VERSION_MAJOR));
    Context context(crypto.ctx_new());
    if (!context || crypto.init(context.get(), crypto.method, nullptr) != 1)
        throw Error("SHA-256 is not available");
    return context;
}

std::string Finish(EVP_MD_CTX* context) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (Functions().final(context, digest.data(), &length) != 1)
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
    Update(context.get(), bytes.data(), bytes.size());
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
        Update(context.get(), buffer.data(), got);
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
    Update(state_->context.get(), bytes.data(), bytes.size());
}

std::string Sha256::Hex() {
    return Finish(state_->context.get());
}

} // namespace tessaly
