#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Composite formatting: "{0}", "{1}", ... in `pattern` are replaced by args[0], args[1], ...;
// "{{" and "}}" stand for "{" and "}". A placeholder without an argument stays as written.
std::string FormatComposite(std::string_view pattern, const std::vector<std::string>& args);

// `value` with exactly `decimals` digits after the point, rounded half away from zero on the
// value's exact decimal expansion (the "0.00" pattern of display formats).
std::string FormatFixed(double value, int decimals);

} // namespace engine
