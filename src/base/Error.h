#pragma once

#include <stdexcept>
#include <string>

namespace tessaly {

// The one exception type of the core. Its message names the file (and entry, where there is
// one) and the reason, ready to be shown to the user as it stands.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

} // namespace tessaly
