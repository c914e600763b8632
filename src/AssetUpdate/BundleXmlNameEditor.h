#pragma once
#include "AssetUpdate/BundleDataConfig.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace Bundle {

// Reads and writes the name map ("BundlePathFile.cfg"); same file shape and rules as the
// version file, with the attributes "mResName", "BundleName" and "NewFileName".
class BundleXmlNameEditor {
public:
    static void InitBaseXmlData(const std::string& filePath);
    // Entries keyed by ResName; a later entry replaces an earlier one with the same key.
    static std::unordered_map<std::string, BundleNameXMLData> LoadAllDataGroup(const std::string& path);
    static void SaveDataGroupToXml(const std::vector<BundleNameXMLData>& dataGroup, const std::string& path,
                                   const SaveBundleVersionFileProgressCallBack& callBack = {});
    static void RemoveDataGroupFromXml(const std::vector<std::string>& dataNameGroup, const std::string& path);
    static std::string SwithXmlTitle(const std::string& resStr, bool isToXml);
};

} // namespace Bundle
