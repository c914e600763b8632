#pragma once
// Shared machinery of the version file and name map editors: the name escaping, the three-line
// skeleton, strict loading, an index of the entries by element name, and the atomic save.
#include <pugixml.hpp>

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Bundle::XmlFile {

// Escapes (isToXml) or unescapes an entry name. A name with "#" logs "路径带特殊符号：" and gives
// the empty string; so does, when escaping, a name that is still no valid XML element name.
std::string SwithXmlTitle(const std::string& resStr, bool isToXml);

// SwithXmlTitle(name, false) without copying ordinary names twice.
std::string UnescapeName(std::string_view name);

// An XML 1.0 element name without a namespace prefix (no ":").
bool IsValidElementName(std::string_view name);

// Writes the three-line skeleton when no file exists at `path`.
void InitBaseXmlData(const std::string& path);

// Creates the file if missing and parses it. Throws engine::HostError when the file is not
// well-formed XML, has no "Root" element, or holds anything but elements under "Root".
// Returns the "Root" element.
pugi::xml_node LoadDocument(const std::string& path, pugi::xml_document& doc);

// Writes the document (UTF-8 declaration, indented) to a temporary file beside `path` and renames
// it over `path`.
void SaveDocument(pugi::xml_document& doc, const std::string& path);

// The children of "Root" by element name: the first of each name, and for the rare names that
// occur more than once, all of them in document order.
class ChildIndex {
public:
    explicit ChildIndex(pugi::xml_node root);
    // The first child with this element name, or an empty node.
    pugi::xml_node First(std::string_view name) const;
    // Moves `node` (the first of its name, or a new child) to the end of "Root".
    void MoveToEnd(pugi::xml_node node);
    // Removes `node` (the first of its name) from "Root".
    void Remove(pugi::xml_node node);
    pugi::xml_node Root() const { return mRoot; }

private:
    pugi::xml_node mRoot;
    // Keys view the name of a node that stays in the document (re-keyed when that node goes).
    std::unordered_map<std::string_view, pugi::xml_node> mFirst;
    std::unordered_map<std::string_view, std::vector<pugi::xml_node>> mDuplicates;
};

// Sets the attributes on `element`: an existing attribute keeps its place, a missing one is
// appended in the order given.
void SetAttributes(pugi::xml_node element, const std::pair<const char*, std::string>* attrs, size_t count);

// Parses a decimal 64-bit signed integer with optional surrounding whitespace and sign.
bool ParseInt64(std::string_view text, int64_t& value);

} // namespace Bundle::XmlFile
