#pragma once
#include <stdexcept>
#include <string>

namespace engine {

// The error every host operation throws when it fails and has no callback to report through.
class HostError : public std::runtime_error {
public:
    explicit HostError(const std::string& message) : std::runtime_error(message) {}
};

} // namespace engine
