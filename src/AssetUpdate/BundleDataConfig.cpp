/*
 * Converts an entry's dependency list to the single "#"-separated text kept in version files, and
 * back.
 */
#include "AssetUpdate/BundleDataConfig.h"

namespace Bundle {

std::string BundleDataConfig::DependDataStr() const {
    std::string out;
    for (const auto& d : mDependDataGroup) {
        out += d;
        out += '#';
    }
    return out;
}

void BundleDataConfig::SetDependDataStr(std::string_view text) {
    // Built aside, so `text` may even view one of the strings being replaced.
    std::vector<std::string> group;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('#', start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) group.emplace_back(text.substr(start, end - start));
        // Steps over the "#"; after the last piece `start` becomes size + 1 and the loop ends.
        start = end + 1;
    }
    mDependDataGroup = std::move(group);
}

} // namespace Bundle
