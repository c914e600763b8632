/*
 * Converts between BundleNameXMLData records and the children of an XML root element, handing
 * parsing, merging and saving to the shared XmlFile functions. Loading turns the parsed children
 * into a map; saving passes the merge two lambdas, one for an entry's name and one for its
 * attributes. The class keeps no state between calls, so the file at the given path is the only
 * link between them.
 */
#include "AssetUpdate/BundleXmlNameEditor.h"

#include "AssetUpdate/BundleXmlEditorMerge.h"

namespace Bundle {

void BundleXmlNameEditor::InitBaseXmlData(const std::string& filePath) { XmlFile::InitBaseXmlData(filePath); }

std::string BundleXmlNameEditor::SwithXmlTitle(const std::string& resStr, bool isToXml) {
    return XmlFile::SwithXmlTitle(resStr, isToXml);
}

std::unordered_map<std::string, BundleNameXMLData> BundleXmlNameEditor::LoadAllDataGroup(const std::string& path) {
    pugi::xml_document doc;
    pugi::xml_node root = XmlFile::LoadDocument(path, doc);
    std::unordered_map<std::string, BundleNameXMLData> map;
    for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
        BundleNameXMLData d;
        // The name comes from the attribute, not from the element name. pugixml gives an empty
        // string for a missing attribute, so a child without "BundleName" still becomes an entry,
        // with that field empty.
        d.ResName = XmlFile::UnescapeName(child.attribute("mResName").value());
        d.BundleName = child.attribute("BundleName").value();
        d.newFileName = child.attribute("NewFileName").value();
        // The key needs its own copy because d, ResName included, is moved into the map by the
        // same call.
        std::string key = d.ResName;
        map.insert_or_assign(std::move(key), std::move(d));
    }
    return map;
}

void BundleXmlNameEditor::SaveDataGroupToXml(const std::vector<BundleNameXMLData>& dataGroup, const std::string& path,
                                             const SaveBundleVersionFileProgressCallBack& callBack) {
    XmlFile::MergeAndSave(
        dataGroup, path, callBack, [](const BundleNameXMLData& d) -> const std::string& { return d.ResName; },
        [](const BundleNameXMLData& d) {
            // These attribute names must match the ones LoadAllDataGroup reads, or the field loads
            // back empty.
            return std::array<std::pair<const char*, std::string>, 3>{{
                {"mResName", d.ResName},
                {"BundleName", d.BundleName},
                {"NewFileName", d.newFileName},
            }};
        });
}

void BundleXmlNameEditor::RemoveDataGroupFromXml(const std::vector<std::string>& dataNameGroup, const std::string& path) {
    XmlFile::RemoveAndSave(dataNameGroup, path);
}

} // namespace Bundle
