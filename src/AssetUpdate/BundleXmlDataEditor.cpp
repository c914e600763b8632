/*
 * Maps version file entries to XML attributes and back. Loading walks the children of "Root" and
 * builds one BundleDataConfig from each, while saving and removing hand the entries or names to
 * the shared merge steps in XmlFile. No document is kept between calls, so each call sees the file
 * as it is on disk at that moment. The attribute names used by the loader and the saver have to
 * stay the same.
 */
#include "AssetUpdate/BundleXmlDataEditor.h"

#include "AssetUpdate/BundleXmlEditorMerge.h"
#include "engine/HostError.h"

#include <cstring>

namespace Bundle {

void BundleXmlDataEditor::InitBaseXmlData(const std::string& filePath) { XmlFile::InitBaseXmlData(filePath); }

std::string BundleXmlDataEditor::SwithXmlTitle(const std::string& resStr, bool isToXml) {
    return XmlFile::SwithXmlTitle(resStr, isToXml);
}

std::vector<BundleDataConfig> BundleXmlDataEditor::LoadAllDataGroup(const std::string& path) {
    pugi::xml_document doc;
    pugi::xml_node root = XmlFile::LoadDocument(path, doc);
    std::vector<BundleDataConfig> group;
    // Counting first costs a second walk over the siblings but spares the vector from regrowing
    // and moving its entries in large files.
    size_t count = 0;
    for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) ++count;
    group.reserve(count);
    for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
        // One pass over the attributes; the first of each name counts, as with a lookup by name.
        pugi::xml_attribute name, depends, size, md5, relativePath;
        for (pugi::xml_attribute a = child.first_attribute(); a; a = a.next_attribute()) {
            const char* n = a.name();
            pugi::xml_attribute* slot = nullptr;
            // The first letter rules out most names before any string comparison. An attribute
            // name added to the saver needs its case here, or it is ignored on load.
            switch (n[0]) {
            case 'm':
                if (std::strcmp(n, "mDataName") == 0) slot = &name;
                else if (std::strcmp(n, "mFileSize") == 0) slot = &size;
                else if (std::strcmp(n, "mMD5") == 0) slot = &md5;
                break;
            case 'D': if (std::strcmp(n, "DependDataStr") == 0) slot = &depends; break;
            case 'R': if (std::strcmp(n, "RelativePath") == 0) slot = &relativePath; break;
            default: break;
            }
            if (slot && !*slot) *slot = a;
        }
        BundleDataConfig c;
        // The key comes from the mDataName attribute; the element name serves for the error text
        // below.
        c.mDataName = XmlFile::UnescapeName(name.value());
        c.SetDependDataStr(depends.value());
        // The size is the one attribute that must be present and valid, and a bad one ends the
        // whole load with no partial result. The other attributes read as empty text when missing.
        if (!size || !XmlFile::ParseInt64(size.value(), c.mFileSize)) {
            throw engine::HostError("cannot read " + path + ": entry \"" + child.name() + "\" has " +
                                    (size ? "the mFileSize \"" + std::string(size.value()) + "\", not a number"
                                          : std::string("no mFileSize")));
        }
        c.mMD5 = md5.value();
        c.RelativePath = relativePath.value();
        group.push_back(std::move(c));
    }
    return group;
}

void BundleXmlDataEditor::SaveDataGroupToXml(const std::vector<BundleDataConfig>& dataGroup, const std::string& path,
                                             const SaveBundleVersionFileProgressCallBack& callBack) {
    XmlFile::MergeAndSave(
        dataGroup, path, callBack, [](const BundleDataConfig& c) -> const std::string& { return c.mDataName; },
        [](const BundleDataConfig& c) {
            // The order here is the order of attributes in a new element. The size is written as
            // plain decimal text, which ParseInt64 reads back.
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
