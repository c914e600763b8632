#pragma once
#include "AssetUpdate/BundleDataConfig.h"

#include <string>
#include <vector>

namespace Bundle {

// Reads and writes version files ("VersionConfig.Cfg" and its kin): one element per entry under
// "Root", named after the escaped entry name. Every call reads the file and writes it back whole;
// a write replaces the file atomically. Malformed files end a call with engine::HostError and
// are left as they were.
class BundleXmlDataEditor {
public:
    // Writes the empty three-line file when no file exists at `filePath`.
    static void InitBaseXmlData(const std::string& filePath);
    // All entries in file order (duplicates kept); a missing file reads as empty and is created.
    static std::vector<BundleDataConfig> LoadAllDataGroup(const std::string& path);
    // Merges the entries: an entry already present gets its values and moves to the end, a new
    // one is appended. Names that cannot be stored are logged and skipped.
    static void SaveDataGroupToXml(const std::vector<BundleDataConfig>& dataGroup, const std::string& path,
                                   const SaveBundleVersionFileProgressCallBack& callBack = {});
    // Removes the first entry of each name, then writes the file (even when nothing matched).
    static void RemoveDataGroupFromXml(const std::vector<std::string>& dataNameGroup, const std::string& path);
    // Escapes a name into an element name (isToXml) or back; "" for a name that cannot be stored.
    static std::string SwithXmlTitle(const std::string& resStr, bool isToXml);
};

} // namespace Bundle
