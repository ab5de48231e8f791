#pragma once

#include <string_view>

namespace tessaly {

// The project's version ("1.30"), as the build gives it; both programs print it.
std::string_view ProgramVersion();

} // namespace tessaly
