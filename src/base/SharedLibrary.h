#pragma once

#include <filesystem>
#include <memory>

namespace tessaly {

// One loaded shared library (dlopen/dlsym here; a Windows build would use LoadLibrary and
// GetProcAddress behind the same interface). Unloaded when the object goes away.
class SharedLibrary {
public:
    // Loads the library at `path`; an empty object when it cannot be loaded. A path without a
    // folder is taken in the current folder, never searched for along the library path.
    static SharedLibrary Open(const std::filesystem::path& path);

    SharedLibrary() = default;
    explicit operator bool() const { return handle_ != nullptr; }

    // The address of an exported symbol, or null when there is none.
    void* Symbol(const char* name) const;
    template <typename Function> Function SymbolAs(const char* name) const {
        return reinterpret_cast<Function>(Symbol(name));
    }

private:
    struct Closer {
        void operator()(void* handle) const;
    };
    explicit SharedLibrary(void* handle) : handle_(handle) {}
    std::unique_ptr<void, Closer> handle_;
};

} // namespace tessaly
