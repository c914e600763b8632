/*
 * Does the XML work beneath the editors: strict loading, name escaping, an index over the children
 * of "Root", attribute updates and saving by rename. An edit calls LoadDocument, builds a
 * ChildIndex on the root it returns, moves and removes children through that index and ends with
 * SaveDocument. Changing the order or set of children without the index would leave it stale. Read
 * and write failures are thrown as engine::HostError, whereas a name that cannot be stored is
 * logged and returned as "".
 */
#include "AssetUpdate/BundleXmlFile.h"

#include "engine/Files.h"
#include "engine/HostError.h"
#include "engine/Log.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace Bundle::XmlFile {
namespace {
// Replaces from left to right and does not search the inserted text again. `from` must not be
// empty: the search would then hit at the same position forever.
void ReplaceAll(std::string& s, std::string_view from, std::string_view to) {
    if (s.find(from) == std::string::npos) return;
    std::string out;
    out.reserve(s.size() + 16);
    size_t pos = 0;
    while (true) {
        size_t hit = s.find(from, pos);
        if (hit == std::string::npos) break;
        out.append(s, pos, hit - pos);
        out.append(to);
        pos = hit + from.size();
    }
    out.append(s, pos, std::string::npos);
    s = std::move(out);
}

// Decodes one UTF-8 code point at s[i]; returns its length or 0 when the bytes are not UTF-8.
size_t DecodeUtf8(std::string_view s, size_t i, uint32_t& cp) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
        cp = b;
        return 1;
    }
    size_t len;
    uint32_t min;
    // `min` is the smallest code point that needs this length. It exposes overlong forms: E0 80 AF
    // decodes to 0x2F, which is below 0x800 and so is refused. C0 and C1 could start nothing but
    // overlong forms and are left out of the ranges.
    if (b >= 0xC2 && b <= 0xDF) len = 2, cp = b & 0x1F, min = 0x80;
    else if (b >= 0xE0 && b <= 0xEF) len = 3, cp = b & 0x0F, min = 0x800;
    else if (b >= 0xF0 && b <= 0xF4) len = 4, cp = b & 0x07, min = 0x10000;
    else return 0;
    if (i + len > s.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        unsigned char c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    // Besides overlong forms this refuses surrogates and values beyond the last Unicode code
    // point.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

// The first characters XML 1.0 allows in a name, except ":", which is left out, so names
// containing it are refused.
bool IsNameStart(uint32_t c) {
    return (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(uint32_t c) {
    return IsNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// Streams the document into a temporary file beside the target, then flushes it to disk and
// renames it over the target, so a reader never sees a half-written file.
class AtomicFileWriter : public pugi::xml_writer {
public:
    explicit AtomicFileWriter(const std::string& path) : mPath(path) {
        static std::atomic<unsigned> counter{0};
        // Process id and counter keep concurrent writers apart. The file lies in the target's
        // folder because rename cannot cross file systems.
        mTmp = path + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
        // O_EXCL makes the open fail if the name exists, rather than write into a file that
        // belongs to someone else.
        mFd = ::open(mTmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (mFd < 0) throw engine::HostError("cannot write " + mTmp + ": " + std::strerror(errno));
        mBuffer.reserve(kBufferSize);
    }
    ~AtomicFileWriter() override {
        if (mFd >= 0) ::close(mFd);
        // Without a completed Commit, after an exception for example, the temporary file is
        // deleted and the target keeps its old content.
        if (!mDone) ::unlink(mTmp.c_str());
    }
    void write(const void* data, size_t size) override {
        // The buffer is emptied before a block that would not fit, so a large block written
        // directly below still follows the earlier bytes in order.
        if (mBuffer.size() + size > kBufferSize) Flush();
        if (size >= kBufferSize) WriteAll(static_cast<const char*>(data), size);
        else mBuffer.append(static_cast<const char*>(data), size);
    }
    void Commit() {
        Flush();
        if (mError != 0) Fail("cannot write " + mTmp, mError);
        // The data has to reach the disk before the rename; otherwise a crash could leave the
        // target's name on incomplete content.
        if (::fsync(mFd) != 0) Fail("cannot flush " + mTmp, errno);
        int fd = mFd;
        // Cleared before the close, so that the destructor does not close the descriptor a second
        // time when Fail throws.
        mFd = -1;
        if (::close(fd) != 0) Fail("cannot flush " + mTmp, errno);
        if (std::rename(mTmp.c_str(), mPath.c_str()) != 0) Fail("cannot replace " + mPath, errno);
        mDone = true;
    }

private:
    static constexpr size_t kBufferSize = size_t(1) << 18;
    [[noreturn]] static void Fail(const std::string& what, int err) {
        throw engine::HostError(what + ": " + std::strerror(err));
    }
    void Flush() {
        WriteAll(mBuffer.data(), mBuffer.size());
        mBuffer.clear();
    }
    // pugixml's writer cannot fail: remember the first error and report it at Commit.
    void WriteAll(const char* p, size_t n) {
        // write may accept fewer bytes than asked, so the loop continues with the rest. Once an
        // error is stored, this and later calls write nothing more.
        while (n > 0 && mError == 0) {
            ssize_t w = ::write(mFd, p, n);
            if (w < 0) {
                // An interrupted call leaves mError at 0 and is repeated; any other error ends the
                // loop.
                if (errno != EINTR) mError = errno;
                continue;
            }
            p += w;
            n -= size_t(w);
        }
    }
    std::string mPath, mTmp;
    std::string mBuffer;
    int mFd = -1;
    int mError = 0;
    bool mDone = false;
};

// pugixml's default drops declarations, comments, processing instructions and doctypes. Keeping
// them preserves those outside "Root" on a save and lets LoadDocument notice the ones inside it.
constexpr unsigned kParseFlags =
    pugi::parse_default | pugi::parse_declaration | pugi::parse_comments | pugi::parse_pi | pugi::parse_doctype;
} // namespace

std::string UnescapeName(std::string_view name) {
    // The common case, an ordinary name, costs one copy.
    if (name.find('#') == std::string_view::npos && name.find("SpecialSymbol_") == std::string_view::npos &&
        name.find("SSSProOnlyReplaceSSS") == std::string_view::npos)
        return std::string(name);
    return SwithXmlTitle(std::string(name), false);
}

std::string SwithXmlTitle(const std::string& resStr, bool isToXml) {
    // Refused in both directions, and the caller gets "" after the warning.
    if (resStr.find('#') != std::string::npos) {
        engine::Log::Warning("路径带特殊符号：" + resStr);
        return {};
    }
    std::string s = resStr;
    if (isToXml) {
        // The characters replaced here are not allowed in element names: "icon@2x" becomes
        // "iconSpecialSymbol_OA2x".
        ReplaceAll(s, "@", "SpecialSymbol_OA");
        ReplaceAll(s, "(ProOnly)", "SSSProOnlyReplaceSSS#");
        ReplaceAll(s, "#", "SpecialSymbol_type1");
        ReplaceAll(s, "[", "SpecialSymbol_type2");
        ReplaceAll(s, "]", "SpecialSymbol_type3");
        // An empty name passes without a warning and returns "", which the merge and removal steps
        // skip like a refused one.
        if (!s.empty() && !IsValidElementName(s)) {
            // Such a name cannot be an element of these formats: refuse it like a "#" name.
            engine::Log::Warning("名称不能作为XML元素名：" + resStr);
            return {};
        }
    } else {
        ReplaceAll(s, "SpecialSymbol_OA", "@");
        ReplaceAll(s, "SSSProOnlyReplaceSSS", "(ProOnly)");
        ReplaceAll(s, "SpecialSymbol_type1", "#");
        ReplaceAll(s, "SpecialSymbol_type2", "[");
        ReplaceAll(s, "SpecialSymbol_type3", "]");
    }
    return s;
}

bool IsValidElementName(std::string_view name) {
    if (name.empty()) return false;
    size_t i = 0;
    bool first = true;
    while (i < name.size()) {
        uint32_t cp;
        size_t len = DecodeUtf8(name, i, cp);
        if (len == 0) return false;
        // The first character has the narrower set: "a1" is valid, "1a" is not, and "a/b" fails at
        // the slash.
        if (first ? !IsNameStart(cp) : !IsNameChar(cp)) return false;
        first = false;
        i += len;
    }
    return true;
}

void InitBaseXmlData(const std::string& path) {
    if (engine::Files::Exists(path)) return;
    engine::Files::WriteAtomic(path, std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Root>\n</Root>\n"));
}

pugi::xml_node LoadDocument(const std::string& path, pugi::xml_document& doc) {
    // Creating the file first lets a missing one take the normal path and load as an empty "Root".
    InitBaseXmlData(path);
    pugi::xml_parse_result r = doc.load_file(path.c_str(), kParseFlags, pugi::encoding_auto);
    if (!r) {
        throw engine::HostError("cannot read " + path + ": " + r.description() + " at offset " +
                                std::to_string(r.offset));
    }
    pugi::xml_node root = doc.document_element();
    if (std::strcmp(root.name(), "Root") != 0)
        throw engine::HostError("cannot read " + path + ": the root element is \"" + root.name() + "\", not \"Root\"");
    // The editors treat each child of "Root" as an entry, so a comment or text there is refused
    // instead of being read as one. Whitespace between entries does not count, as the parser makes
    // no nodes from it.
    for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            throw engine::HostError("cannot read " + path + ": \"Root\" holds something other than entries");
    }
    return root;
}

void SaveDocument(pugi::xml_document& doc, const std::string& path) {
    pugi::xml_node decl = doc.first_child();
    // A declaration is valid only at the very start of a document, so a missing one goes in front
    // of everything else.
    if (decl.type() != pugi::node_declaration) decl = doc.prepend_child(pugi::node_declaration);
    // The file is always written as UTF-8, whatever the file read declared.
    decl.remove_attributes();
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "utf-8";
    AtomicFileWriter w(path);
    doc.save(w, "  ", pugi::format_indent, pugi::encoding_utf8);
    // Nothing reaches the target before this call; it also throws any write error remembered
    // during the save.
    w.Commit();
}

// mFirst maps a name to its first child in document order. mDuplicates has a list just for names
// that occur more than once, and that list includes the first. For children a, b, a it holds a
// with the first and third child, and nothing for b.
ChildIndex::ChildIndex(pugi::xml_node root) : mRoot(root) {
    size_t count = 0;
    for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) ++count;
    mFirst.reserve(count);
    for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
        auto [it, fresh] = mFirst.try_emplace(child.name(), child);
        if (fresh) continue;
        auto& list = mDuplicates[it->first];
        if (list.empty()) list.push_back(it->second);
        list.push_back(child);
    }
}

// A null node means the name is absent; callers test for it.
pugi::xml_node ChildIndex::First(std::string_view name) const {
    auto it = mFirst.find(name);
    return it == mFirst.end() ? pugi::xml_node() : it->second;
}

void ChildIndex::MoveToEnd(pugi::xml_node node) {
    // At the end of "Root" the node is the last of its name in document order.
    mRoot.append_move(node);
    std::string_view name = node.name();
    auto first = mFirst.find(name);
    if (first == mFirst.end()) {
        mFirst.emplace(name, node); // a new child
        return;
    }
    auto dup = mDuplicates.find(name);
    if (dup == mDuplicates.end()) return; // the only one of its name
    auto& list = dup->second;
    // Keeps the list in document order. With a at positions 1 and 3, moving the first gives the
    // order 3, 1, and First then returns the former third child.
    list.erase(std::remove(list.begin(), list.end(), node), list.end());
    list.push_back(node);
    first->second = list.front();
}

// Takes the node out of the index, then out of the document. The order matters, because `name`
// views text owned by the node and is needed for the lookups.
void ChildIndex::Remove(pugi::xml_node node) {
    std::string_view name = node.name();
    std::vector<pugi::xml_node> rest;
    if (auto dup = mDuplicates.find(name); dup != mDuplicates.end()) {
        // The whole list is taken out, since its key may view the name of the node about to go.
        rest = std::move(dup->second);
        mDuplicates.erase(dup);
        rest.erase(std::remove(rest.begin(), rest.end(), node), rest.end());
    }
    mFirst.erase(name);
    if (!rest.empty()) {
        // Re-key on a node that stays: the keys must not view the name of the removed one.
        std::string_view key = rest.front().name();
        mFirst.emplace(key, rest.front());
        // A single remaining child is no longer a duplicate and needs no list.
        if (rest.size() > 1) mDuplicates.emplace(key, std::move(rest));
    }
    mRoot.remove_child(node);
}

// Updates attributes in place and appends missing ones in the given order. Attributes of the
// element that are not in `attrs` stay untouched.
void SetAttributes(pugi::xml_node element, const std::pair<const char*, std::string>* attrs, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        pugi::xml_attribute a = element.attribute(attrs[i].first);
        if (!a) a = element.append_attribute(attrs[i].first);
        a.set_value(attrs[i].second.c_str());
    }
}

bool ParseInt64(std::string_view text, int64_t& value) {
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') {
        // from_chars does not accept a leading "+", so it is removed here. The check that follows
        // keeps "+-5" from being read as -5.
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return false;
    }
    if (text.empty()) return false;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    // The whole text has to be a number within range: "12kb" fails because characters remain.
    // `value` may already hold 12 by then, so it must not be used after false.
    return ec == std::errc() && p == text.data() + text.size();
}

} // namespace Bundle::XmlFile
