/*
 * Wraps dlopen and dlsym. Addresses from Symbol must not be used once the object that gave them is
 * gone.
 */
#include "base/SharedLibrary.h"

#include <dlfcn.h>

namespace tessaly {

SharedLibrary SharedLibrary::Open(const std::filesystem::path& path) {
    std::filesystem::path where = path;
    // dlopen searches the library path for a name without a slash; "./" makes it a plain path.
    if (!where.has_parent_path())
        where = std::filesystem::path(".") / where;
    void* handle = dlopen(where.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        return SharedLibrary();
    return SharedLibrary(handle);
}

void* SharedLibrary::Symbol(const char* name) const {
    if (!handle_)
        return nullptr;
    return dlsym(handle_.get(), name);
}

void SharedLibrary::Closer::operator()(void* handle) const {
    dlclose(handle);
}

} // namespace tessaly
