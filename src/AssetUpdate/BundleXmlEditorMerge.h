/*
 * Runs a whole edit of an XML entry file: load the document, index its children, change them,
 * save. The file is written once at the end, so an exception on the way leaves it as it was. The
 * templates take the entry's name and attributes from the caller, which lets one merge serve
 * different entry types.
 */
#pragma once
// The merge and removal steps shared by both editors.
#include "AssetUpdate/BundleDataConfig.h"
#include "AssetUpdate/BundleXmlFile.h"

#include <array>
#include <string>
#include <vector>

namespace Bundle::XmlFile {

// `attributesOf(entry)` gives the entry's attributes in the order of a new element.
template <typename Entry, typename NameOf, typename AttributesOf>
void MergeAndSave(const std::vector<Entry>& group, const std::string& path,
                  const SaveBundleVersionFileProgressCallBack& callBack, NameOf nameOf, AttributesOf attributesOf) {
    pugi::xml_document doc;
    pugi::xml_node root = LoadDocument(path, doc);
    ChildIndex index(root);
    const size_t n = group.size();
    for (size_t i = 0; i < n; ++i) {
        const std::string& name = nameOf(group[i]);
        // Reported before the work on the entry, also for one that is then skipped. Four entries
        // give 0, 0.25, 0.5 and 0.75, so 1 is not reported.
        if (callBack) callBack("正在保存配置:" + name, float(double(i) / double(n)));
        std::string element = SwithXmlTitle(name, true);
        if (element.empty()) continue;
        auto attrs = attributesOf(group[i]);
        pugi::xml_node node = index.First(element);
        if (!node) node = root.append_child(element.c_str());
        SetAttributes(node, attrs.data(), attrs.size());
        // Also registers a newly appended node, so a later entry of the same name in the group
        // updates it instead of adding a second one.
        index.MoveToEnd(node);
    }
    SaveDocument(doc, path);
}

inline void RemoveAndSave(const std::vector<std::string>& names, const std::string& path) {
    pugi::xml_document doc;
    pugi::xml_node root = LoadDocument(path, doc);
    ChildIndex index(root);
    for (const auto& name : names) {
        std::string element = SwithXmlTitle(name, true);
        if (element.empty()) continue;
        // Remove promotes the next child of that name, so a name given twice removes two
        // duplicates.
        if (pugi::xml_node node = index.First(element)) index.Remove(node);
    }
    SaveDocument(doc, path);
}

} // namespace Bundle::XmlFile
