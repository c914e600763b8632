#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Bundle {

// One entry of a version file: a content file with its path, digest text, size and dependencies.
struct BundleDataConfig {
    std::string mDataName;     // unique name of the content file; the entry's key
    std::string RelativePath;  // path below the content base, beginning with "/"
    std::string mMD5;          // digest text; a different text means a different version
    int64_t mFileSize = 0;     // size in bytes counted by the update
    std::vector<std::string> mDependDataGroup; // mDataName values this entry depends on

    // Each dependency followed by "#" ("a#b#"); empty for no dependencies.
    std::string DependDataStr() const;
    // Replaces the dependencies with the pieces of `text` split at "#", empty pieces dropped.
    void SetDependDataStr(std::string_view text);

    bool operator==(const BundleDataConfig&) const = default;
};

// One entry of the name map: where the bundle loader finds a resource.
struct BundleNameXMLData {
    std::string ResName;     // "assets_" + resource path, spaces removed, lowercased, "/" as "_"
    std::string BundleName;  // the bundle holding the resource
    std::string newFileName; // the asset's name inside that bundle

    bool operator==(const BundleNameXMLData&) const = default;
};

// Progress of the savers: a text and the fraction of entries done (0 for the first).
using SaveBundleVersionFileProgressCallBack = std::function<void(const std::string& tips, float progress)>;

} // namespace Bundle
