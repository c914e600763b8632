#include "AssetUpdate/BundleXmlDataEditor.h"

#include "AssetUpdate/BundleXmlEditorMerge.h"
#include "engine/HostError.h"

namespace Bundle {

void BundleXmlDataEditor::InitBaseXmlData(const std::string& filePath) { XmlFile::InitBaseXmlData(filePath); }

std::string BundleXmlDataEditor::SwithXmlTitle(const std::string& resStr, bool isToXml) {
    return XmlFile::SwithXmlTitle(resStr, isToXml);
}

std::vector<BundleDataConfig> BundleXmlDataEditor::LoadAllDataGroup(const std::string& path) {
    pugi::xml_document doc;
    pugi::xml_node root = XmlFile::LoadDocument(path, doc);
    std::vector<BundleDataConfig> group;
    for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
        BundleDataConfig c;
        c.mDataName = XmlFile::SwithXmlTitle(child.attribute("mDataName").value(), false);
        c.SetDependDataStr(child.attribute("DependDataStr").value());
        pugi::xml_attribute size = child.attribute("mFileSize");
        if (!size || !XmlFile::ParseInt64(size.value(), c.mFileSize)) {
            throw engine::HostError("cannot read " + path + ": entry \"" + child.name() + "\" has " +
                                    (size ? "the mFileSize \"" + std::string(size.value()) + "\", not a number"
                                          : std::string("no mFileSize")));
        }
        c.mMD5 = child.attribute("mMD5").value();
        c.RelativePath = child.attribute("RelativePath").value();
        group.push_back(std::move(c));
    }
    return group;
}

void BundleXmlDataEditor::SaveDataGroupToXml(const std::vector<BundleDataConfig>& dataGroup, const std::string& path,
                                             const SaveBundleVersionFileProgressCallBack& callBack) {
    XmlFile::MergeAndSave(
        dataGroup, path, callBack, [](const BundleDataConfig& c) -> const std::string& { return c.mDataName; },
        [](const BundleDataConfig& c) {
            return std::array<std::pair<const char*, std::string>, 5>{{
                {"mDataName", c.mDataName},
                {"RelativePath", c.RelativePath},
                {"mMD5", c.mMD5},
                {"mFileSize", std::to_string(c.mFileSize)},
                {"DependDataStr", c.DependDataStr()},
            }};
        });
}

void BundleXmlDataEditor::RemoveDataGroupFromXml(const std::vector<std::string>& dataNameGroup, const std::string& path) {
    XmlFile::RemoveAndSave(dataNameGroup, path);
}

} // namespace Bundle
