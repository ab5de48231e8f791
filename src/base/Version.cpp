/*
 * Hands out the version text compiled in as TESSALY_VERSION.
 */
#include "base/Version.h"

namespace tessaly {

std::string_view ProgramVersion() {
    return TESSALY_VERSION;
}

} // namespace tessaly
