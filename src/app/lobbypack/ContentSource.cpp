/*
 * Turns a content folder and its content.json into a checked list of bundles, assets, name-map
 * entries and unused files, writing nothing. ReadContentSource does this in a fixed order: bundles
 * and their files first, then dependencies once all bundles are known, then renames, then the
 * uniqueness check and the name map, which both need the final asset names. The small helpers hold
 * the naming rules that decide which bundle and key a resource path leads to. The first problem
 * found ends the reading with an InputError.
 */
#include "app/lobbypack/ContentSource.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "AssetUpdate/BundleXmlFile.h"
#include "engine/Files.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace lobbypack {

namespace {

// Removes the space character only; tabs and other white space stay.
std::string NoSpaces(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
    return s;
}

// "a/b" gives "b", a path without a slash comes back whole, and one that ends in a slash gives an
// empty string.
std::string LastSegment(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Only `s` is lowered, so `tail` must be given in lower case. "Panel.PREFAB.JSON" then matches
// ".prefab.json".
bool EndsWithNoCase(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && LowerAscii(s.substr(s.size() - tail.size())) == tail;
}

// The kind of a file by its name: asset type, the ending that the resource path drops, Lua or not.
struct Kind {
    std::string type;
    // How many characters to cut from the end of the path to get the resource path; 0 keeps the
    // whole name.
    size_t endingSize;
    bool lua;
};

// The table is tried first, so "TownPanel.prefab.json" is a gameobject and drops 12 characters. A
// plain "data.json" matches no row and falls through to the data case, where it drops 5.
Kind KindOf(const std::string& file) {
    static const struct {
        const char* ending;
        const char* type;
        bool lua;
    } table[] = {
        {".prefab.json", "gameobject", false}, {".scene.json", "scene", false}, {".lua", "textasset", true},
        {".png", "texture", false},           {".jpg", "texture", false},      {".jpeg", "texture", false},
        {".wav", "sound", false},             {".ogg", "sound", false},        {".asset", "asset", false},
    };
    for (auto& k : table)
        if (EndsWithNoCase(file, k.ending)) return {k.type, std::string(k.ending).size(), k.lua};
    // Data: a text asset of the file's bytes, named without its last extension.
    std::string last = LastSegment(file);
    auto dot = last.rfind('.');
    // "table.v2.bytes" loses just ".bytes", and "README" keeps its whole name. A dot in first
    // place is not taken as an extension, since cutting there would leave no name.
    return {"textasset", dot == std::string::npos || dot == 0 ? 0 : last.size() - dot, false};
}

const std::set<std::string>& ReservedRootNames() {
    // Files the update keeps at the top of the data folder (compared in lower case).
    static const std::set<std::string> names = {
        "versionconfig.cfg", "versionmd5file.txt", "bundlepathfile.cfg", "tempremoteversion.cfg",
        "newversionfile.txt", "tempconfigdata", "tempconfigdata_compress", "preferencestore.json", "log",
    };
    return names;
}

std::string Quote(const std::string& s) { return "\"" + s + "\""; }

// Refuses unknown keys so that a misspelt option such as "recursiv" is reported and not silently
// ignored. "comment" is let through in any object checked here.
void CheckKeys(const json& obj, const std::set<std::string>& allowed, const std::string& where) {
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        if (it.key() == "comment") continue;
        if (!allowed.count(it.key())) {
            std::string list;
            for (auto& a : allowed) list += (list.empty() ? "" : ", ") + a;
            throw InputError("content.json: " + where + " has an unknown key " + Quote(it.key()) + " (known: " + list +
                             ", comment)");
        }
    }
}

// An optional key that is missing gives "", so callers cannot tell it from an empty string. A
// value of another type is an error even when the key is optional.
std::string GetString(const json& obj, const char* key, const std::string& where, bool required) {
    auto it = obj.find(key);
    if (it == obj.end()) {
        if (required) throw InputError("content.json: " + where + " needs " + Quote(key));
        return {};
    }
    if (!it->is_string()) throw InputError("content.json: " + where + "." + key + " must be a string");
    return it->get<std::string>();
}

// Why a bundle name cannot be used, or "" when it can.
std::string BundleNameProblem(const std::string& name) {
    // The tests run from the general to the special and the first that fails gives the message.
    // The later ones can therefore count on a plain relative path in lower case without spaces.
    if (!engine::Files::IsPlainRelativePath(name))
        return "it is not a plain relative path (no leading \"/\", no \"..\", \".\" or empty segments, no backslashes)";
    if (name.find(' ') != std::string::npos) return "it holds a space (the loader removes spaces from bundle names)";
    if (name != LowerAscii(name)) return "it holds upper-case letters (the loader looks bundles up in lower case)";
    if (name.find('#') != std::string::npos) return "it holds \"#\" (the loader refuses such names)";
    // Bytes are compared as unsigned, so those of UTF-8 characters, 0x80 and up, are not mistaken
    // for control characters.
    if (name.find_first_of("?%") != std::string::npos ||
        std::any_of(name.begin(), name.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; }))
        return "it holds \"?\", \"%\" or a control character, which the download address of the bundle cannot carry";
    if (name.find("_compress") != std::string::npos)
        return "it holds \"_compress\" (the update removes that text from paths when it unpacks)";
    // Only a name without a folder can clash with the update's own files: "log" is refused,
    // "assets/log" is allowed.
    if (name.find('/') == std::string::npos &&
        (ReservedRootNames().count(LowerAscii(name)) || LowerAscii(name).rfind("assetbundle_", 0) == 0))
        return "it is the name of a file the update keeps in the data folder";
    return {};
}

// Works on the text of the paths and does not follow links. To learn where a link really leads,
// callers pass a canonical path.
std::string Relative(const fs::path& file, const fs::path& root) { return file.lexically_relative(root).generic_string(); }

// Whether a path relative to the content folder leads out of it.
bool Escapes(const std::string& rel) { return rel == ".." || rel.rfind("../", 0) == 0; }

// Looks at the last part of the path only, so a file inside a hidden folder does not count as
// hidden. The walks below have to skip such folders themselves.
bool Hidden(const fs::path& p) {
    auto n = p.filename().string();
    return !n.empty() && n[0] == '.';
}

} // namespace

// Changes A to Z only and ignores the locale, so the bytes of UTF-8 characters pass through
// unchanged.
std::string LowerAscii(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return s;
}

// The bundle in which the loader's naming rule looks for a resource. A sound or texture has a
// bundle of its own, so "Textures/Icon" gives "assets/textures/icon.package". Other types share
// their folder's bundle, so "Prefabs/Common/Tip" gives "assets/prefabs/common.package". A path
// without a folder keeps its own name.
std::string FallbackBundleName(const std::string& resourcePath, const std::string& type) {
    std::string s = NoSpaces(LowerAscii(resourcePath));
    if (type != "sound" && type != "texture") {
        auto slash = s.rfind('/');
        if (slash != std::string::npos && slash > 0) s = s.substr(0, slash);
    }
    return "assets/" + s + ".package";
}

// "Prefabs/Town/Town Panel" becomes "assets_prefabs_town_townpanel". The mapping is not one to
// one, as "a/b" and "a_b" both give "assets_a_b", so callers must check for keys that collide.
std::string NameMapKey(const std::string& resourcePath) {
    std::string key = LowerAscii(NoSpaces("assets_" + resourcePath));
    std::replace(key.begin(), key.end(), '/', '_');
    return key;
}

// Entry names become XML element names. An empty result from SwithXmlTitle is taken to mean that
// the name cannot be turned into one.
bool IsStorableEntryName(const std::string& name) {
    if (name.empty() || name.find('#') != std::string::npos) return false;
    return !Bundle::XmlFile::SwithXmlTitle(name, true).empty();
}

ContentSource ReadContentSource(const std::string& folder) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) throw InputError("content folder not found: " + folder);
    ContentSource src;
    // The root is made canonical because the link checks below compare it with canonical paths; a
    // root reached through a link would make its own files seem to lie outside.
    fs::path root = fs::weakly_canonical(fs::absolute(folder), ec);
    src.root = root.string();
    std::string descFile = src.root + "/content.json";
    auto text = engine::Files::ReadText(descFile);
    if (!text) throw InputError("no content.json in " + folder + " (it says which folders form which bundle; see --help)");
    json desc;
    try {
        desc = json::parse(*text);
    } catch (const std::exception& e) {
        throw InputError("content.json is not valid JSON: " + std::string(e.what()));
    }
    if (!desc.is_object()) throw InputError("content.json must hold a JSON object");
    CheckKeys(desc, {"app", "bundles", "renames"}, "the top level");

    if (auto a = desc.find("app"); a != desc.end()) {
        if (!a->is_object()) throw InputError("content.json: \"app\" must be an object");
        CheckKeys(*a, {"version", "appGameID", "cipherKey", "cipherIV"}, "\"app\"");
        src.app.version = GetString(*a, "version", "app", false);
        src.app.cipherKey = GetString(*a, "cipherKey", "app", false);
        src.app.cipherIV = GetString(*a, "cipherIV", "app", false);
        if (auto id = a->find("appGameID"); id != a->end()) {
            // The range is tested on the 64-bit value before the narrowing get: 3000000000 is
            // refused and does not wrap to a negative id. A fraction such as 1.5 fails the integer
            // test.
            if (!id->is_number_integer() || id->get<int64_t>() < INT32_MIN || id->get<int64_t>() > INT32_MAX)
                throw InputError("content.json: app.appGameID must be a 32-bit integer");
            // The id stays unset when the key is absent, which ResolveApp tells apart from an id
            // of 0.
            src.app.appGameID = id->get<int>();
        }
    }

    auto bundles = desc.find("bundles");
    if (bundles == desc.end() || !bundles->is_array() || bundles->empty())
        throw InputError("content.json needs \"bundles\": a non-empty list of {\"folder\": ...}");

    // Bundles and their files.
    std::map<std::string, std::string> fileOwner;  // file -> bundle name
    // These maps hold positions, not pointers, because src.bundles grows and may move its elements
    // while they are being filled.
    std::map<std::string, size_t> byName;
    std::map<std::string, size_t> byDataName;
    // Dependencies are kept as written, at the same index as their bundle, until all bundles are
    // known. This lets a bundle name one that comes later.
    std::vector<std::vector<std::string>> rawDeps;
    for (size_t i = 0; i < bundles->size(); ++i) {
        const json& b = (*bundles)[i];
        std::string where = "bundles[" + std::to_string(i) + "]";
        if (!b.is_object()) throw InputError("content.json: " + where + " must be an object");
        CheckKeys(b, {"folder", "name", "recursive", "dependencies"}, where);
        SourceBundle bundle;
        // The trailing slashes are dropped next, so "Textures/" and "Textures" give the same
        // default name and match the same dependency.
        bundle.folder = GetString(b, "folder", where, true);
        while (bundle.folder.size() > 1 && bundle.folder.back() == '/') bundle.folder.pop_back();
        if (!engine::Files::IsPlainRelativePath(bundle.folder))
            throw InputError("content.json: " + where + ".folder " + Quote(bundle.folder) +
                             " is not a plain relative path inside the content folder");
        fs::path dir = root / bundle.folder;
        fs::path realDir = fs::weakly_canonical(dir, ec);
        if (!fs::is_directory(dir, ec))
            throw InputError("content.json: " + where + ": folder " + Quote(bundle.folder) + " not found in " + folder);
        // The plain-path check above sees only the text. A folder that is a link can still lead
        // elsewhere, so its resolved location is compared with the root.
        if (Escapes(Relative(realDir, root)))
            throw InputError("content.json: " + where + ": folder " + Quote(bundle.folder) + " leads outside the content folder");
        if (auto r = b.find("recursive"); r != b.end()) {
            if (!r->is_boolean()) throw InputError("content.json: " + where + ".recursive must be true or false");
            bundle.recursive = r->get<bool>();
        }
        bool named = b.contains("name");
        // Folder "Zentrik/GameResources/LuaFile/LuaCommon" gives
        // "assets/zentrik/gameresources/luafile/luacommon.package". For a folder's direct files,
        // other than sounds and textures, that is the name FallbackBundleName arrives at, so they
        // need no name-map entry.
        bundle.name = named ? GetString(b, "name", where, true) : "assets/" + NoSpaces(LowerAscii(bundle.folder)) + ".package";
        if (auto why = BundleNameProblem(bundle.name); !why.empty())
            throw InputError("content.json: " + where + ": the bundle name " + Quote(bundle.name) + " cannot be used: " + why);
        if (auto it = byName.find(bundle.name); it != byName.end())
            throw InputError("content.json: duplicate bundle name " + Quote(bundle.name) + " (bundles[" +
                             std::to_string(it->second) + "] and " + where + ")");
        bundle.dataName = bundle.name;
        // An XML element name cannot hold "/", so the version file uses "_" in its place.
        std::replace(bundle.dataName.begin(), bundle.dataName.end(), '/', '_');
        if (!IsStorableEntryName(bundle.dataName))
            throw InputError("content.json: " + where + ": the bundle name " + Quote(bundle.name) + " gives the entry name " +
                             Quote(bundle.dataName) +
                             ", which the version file cannot hold (an XML element name: letters, digits, \"_\", \"-\", "
                             "\".\", not starting with a digit, \"-\" or \".\")");
        // Different bundle names can end up as one entry: "a/b" and "a_b" both become "a_b".
        if (auto it = byDataName.find(bundle.dataName); it != byDataName.end())
            throw InputError("content.json: bundles " + Quote(src.bundles[it->second].name) + " and " + Quote(bundle.name) +
                             " give the same version-file entry name " + Quote(bundle.dataName));
        std::vector<std::string> deps;
        if (auto d = b.find("dependencies"); d != b.end()) {
            if (!d->is_array()) throw InputError("content.json: " + where + ".dependencies must be a list of bundle names");
            for (auto& x : *d) {
                if (!x.is_string()) throw InputError("content.json: " + where + ".dependencies must hold strings");
                deps.push_back(x.get<std::string>());
            }
        }

        // Files of the bundle, in path order.
        std::vector<std::string> files;
        // Adds one file by its path below the root and passes over anything that is not a regular
        // file. Both kinds of folder walk use it, so the same checks hold for each.
        auto take = [&](const fs::path& p) {
            if (!fs::is_regular_file(p, ec)) return;
            std::string rel = Relative(p, root);
            if (rel == "content.json") return;
            fs::path real = fs::weakly_canonical(p, ec);
            // A linked file is judged by where it leads but recorded under the path of the link.
            if (Escapes(Relative(real, root)))
                throw InputError(rel + " links to a file outside the content folder");
            if (!engine::Files::IsPlainRelativePath(rel))
                throw InputError("the file name " + Quote(rel) + " cannot be stored (no backslashes in names)");
            files.push_back(rel);
        };
        if (bundle.recursive) {
            for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator(); ++it) {
                if (Hidden(it->path())) {
                    // Skipping the entry alone would still let the walk go down into a hidden
                    // folder and pick up files whose own names are not hidden.
                    if (it->is_directory()) it.disable_recursion_pending();
                    continue;
                }
                take(it->path());
            }
        } else {
            for (auto& e : fs::directory_iterator(dir, ec))
                if (!Hidden(e.path())) take(e.path());
        }
        // The file system gives no fixed order, so sorting is what makes the asset order the same
        // from one build to the next.
        std::sort(files.begin(), files.end());
        if (files.empty())
            throw InputError("content.json: " + where + ": folder " + Quote(bundle.folder) + " holds no files for bundle " +
                             Quote(bundle.name));
        for (auto& f : files) {
            // This happens when a recursive bundle covers a folder that another bundle lists as
            // well. A file may belong to one bundle only.
            if (auto it = fileOwner.find(f); it != fileOwner.end())
                throw InputError(f + " is in two bundles: " + Quote(it->second) + " and " + Quote(bundle.name) +
                                 " (their folders overlap)");
            fileOwner[f] = bundle.name;
            Kind k = KindOf(f);
            SourceAsset a;
            a.file = f;
            // "Zentrik/GameResources/Prefabs/Town/TownPanel.prefab.json" gives a resource path
            // ending in "Town/TownPanel" and the asset name "TownPanel". The resource path keeps
            // its letter case; lowering is left to the naming functions.
            a.resourcePath = f.substr(0, f.size() - k.endingSize);
            a.assetName = LastSegment(a.resourcePath);
            a.type = k.type;
            a.lua = k.lua;
            if (a.assetName.empty()) throw InputError(f + ": the file name leaves no asset name");
            bundle.assets.push_back(std::move(a));
        }
        // The size before the push is the index that this bundle is about to get, so both maps
        // must be filled before the push_back.
        byName[bundle.name] = src.bundles.size();
        byDataName[bundle.dataName] = src.bundles.size();
        rawDeps.push_back(std::move(deps));
        src.bundles.push_back(std::move(bundle));
    }

    // A bundle file cannot also be the folder of another bundle.
    for (auto& b : src.bundles)
        for (size_t slash = b.name.find('/'); slash != std::string::npos; slash = b.name.find('/', slash + 1))
            if (byName.count(b.name.substr(0, slash)))
                throw InputError("content.json: the bundle " + Quote(b.name) + " would lie inside the bundle file " +
                                 Quote(b.name.substr(0, slash)));

    // Dependencies by bundle name or by folder.
    for (size_t i = 0; i < src.bundles.size(); ++i) {
        auto& bundle = src.bundles[i];
        for (auto& d : rawDeps[i]) {
            std::string target;
            // A bundle name wins over a folder of the same spelling.
            if (byName.count(d)) target = d;
            else {
                std::string f = d;
                while (f.size() > 1 && f.back() == '/') f.pop_back();
                // At most one bundle can match, because two bundles on the same folder have
                // already been refused for sharing files.
                for (auto& other : src.bundles)
                    if (other.folder == f) target = other.name;
            }
            if (target.empty())
                throw InputError("content.json: bundle " + Quote(bundle.name) + " depends on " + Quote(d) +
                                 ", which is neither a bundle name nor a bundle folder of content.json");
            if (target == bundle.name) throw InputError("content.json: bundle " + Quote(bundle.name) + " depends on itself");
            // A bundle listed twice, say once by name and once by folder, is recorded once, in the
            // place of its first mention.
            if (std::find(bundle.dependencies.begin(), bundle.dependencies.end(), target) == bundle.dependencies.end())
                bundle.dependencies.push_back(target);
        }
    }

    // Renames: an asset stored under another name, found through the name map.
    std::map<std::string, SourceAsset*> byFile;
    // The pointers stay good because neither the bundle list nor the asset lists change size from
    // here on.
    for (auto& b : src.bundles)
        for (auto& a : b.assets) byFile[a.file] = &a;
    if (auto r = desc.find("renames"); r != desc.end()) {
        if (!r->is_array()) throw InputError("content.json: \"renames\" must be a list of {\"file\": ..., \"asset\": ...}");
        std::set<std::string> renamed;
        for (size_t i = 0; i < r->size(); ++i) {
            const json& x = (*r)[i];
            std::string where = "renames[" + std::to_string(i) + "]";
            if (!x.is_object()) throw InputError("content.json: " + where + " must be an object");
            CheckKeys(x, {"file", "asset"}, where);
            std::string file = GetString(x, "file", where, true);
            std::string asset = GetString(x, "asset", where, true);
            // The file must be given as its exact path below the content folder, with its ending
            // and in the same letter case.
            auto it = byFile.find(file);
            if (it == byFile.end())
                throw InputError("content.json: " + where + ": " + Quote(file) + " is not a file of any bundle");
            if (!renamed.insert(file).second) throw InputError("content.json: " + file + " is renamed twice");
            if (asset.empty() || asset.find('/') != std::string::npos || asset.find('\\') != std::string::npos)
                throw InputError("content.json: " + where + ": the asset name " + Quote(asset) +
                                 " must be a plain name (no \"/\")");
            // Only the asset name changes. The resource path keeps the old name, and the name-map
            // step below recognises a rename by that difference.
            it->second->assetName = asset;
        }
    }

    // Asset names are unique within a bundle (the loader finds assets by name alone, in any case).
    for (auto& b : src.bundles) {
        std::unordered_map<std::string, const SourceAsset*> names;
        for (auto& a : b.assets) {
            // emplace leaves the first asset in place, so `it` gives the earlier file for the
            // message. "Icon.png" and "icon.wav" in one bundle clash here, as do files of one name
            // from two subfolders of a recursive bundle.
            auto [it, fresh] = names.emplace(LowerAscii(a.assetName), &a);
            if (!fresh)
                throw InputError("bundle " + Quote(b.name) + " would hold two assets named " + Quote(a.assetName) + " (" +
                                 it->second->file + " and " + a.file +
                                 "); the loader finds assets by name alone, ignoring letter case");
        }
    }

    // Name-map entries for every asset that the naming rule would not find.
    std::unordered_map<std::string, std::vector<const SourceAsset*>> keyOwners;
    // Collects the keys of all assets, not just of those that need an entry, because an entry
    // would be ambiguous even if the other asset with that key is found by the naming rule.
    for (auto& b : src.bundles)
        for (auto& a : b.assets) keyOwners[NameMapKey(a.resourcePath)].push_back(&a);
    for (auto& b : src.bundles) {
        for (auto& a : b.assets) {
            // True for a prefab in a bundle with its own name such as "assets/common.package", and
            // for a texture stored in the bundle of its folder.
            bool otherBundle = FallbackBundleName(a.resourcePath, a.type) != b.name;
            // A rename that changes nothing but letter case needs no entry, as the loader ignores
            // case.
            bool renamed = LowerAscii(a.assetName) != LowerAscii(LastSegment(a.resourcePath));
            if (!otherBundle && !renamed) continue;
            std::string key = NameMapKey(a.resourcePath);
            std::string why = renamed ? "it is renamed" : "its bundle is not the one the naming rule gives (" +
                                                              FallbackBundleName(a.resourcePath, a.type) + ")";
            if (!IsStorableEntryName(key))
                throw InputError(a.file + " needs a name-map entry because " + why + ", but its key " + Quote(key) +
                                 " cannot be stored in the name map (an XML element name after escaping; no \"#\")");
            // The list holds this asset too, so it is told apart by address. Any other owner of
            // the key is an error, since the map could point to one of them only.
            for (const SourceAsset* o : keyOwners[key])
                if (o != &a)
                    throw InputError(a.file + " needs the name-map key " + Quote(key) + ", which " + o->file +
                                     " gives too (the key ignores case and spaces); rename one of them");
            // Ties the key to the bundle and the asset name in use after renames, which together
            // replace what the naming rule would have given.
            src.nameMap.push_back({key, b.name, a.assetName});
        }
    }

    // Files that no bundle takes (reported, not built).
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); ++it) {
        // Hidden files and folders are left out as in the bundle walk, so they are not reported as
        // unused.
        if (Hidden(it->path())) {
            if (it->is_directory()) it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file()) continue;
        std::string rel = Relative(it->path(), root);
        if (rel != "content.json" && !fileOwner.count(rel)) src.unusedFiles.push_back(rel);
    }
    // Sorted so that the report comes out in the same order on each run.
    std::sort(src.unusedFiles.begin(), src.unusedFiles.end());
    return src;
}

// A raw string, given out exactly as it stands here, line breaks included. It restates the rules
// of CheckKeys, KindOf, BundleNameProblem and FallbackBundleName, so a change to any of them has
// to be made here as well.
const char* ContentFormatHelp() {
    return R"(CONTENT SOURCE
  A folder with a description "content.json" at its top:
    {
      "app": {"version": "1.0.0", "appGameID": 1, "cipherKey": "16 characters..", "cipherIV": "16 characters.."},
      "bundles": [
        {"folder": "Zentrik/GameResources/LuaFile/LuaCommon"},
        {"folder": "Zentrik/GameResources/Prefabs/Common", "name": "assets/common.package"},
        {"folder": "Zentrik/GameResources/Scenes", "dependencies": ["assets/common.package"]},
        {"folder": "Zentrik/GameResources/Textures", "recursive": true}
      ],
      "renames": [{"file": "Zentrik/GameResources/Prefabs/Town/TownPanel.prefab.json", "asset": "TownMain"}]
    }
  bundles    every folder listed forms one bundle of the files directly inside it (with "recursive":
             true also those of its subfolders; hidden files are left out). "name" defaults to the
             loader's naming rule: "assets/" + folder, lower case, spaces removed, + ".package". A
             name must be a plain relative path in lower case without spaces, "#", "?", "%" or "_compress".
             "dependencies" lists bundles (by name or by folder) that must be open with this one.
  renames    stores a file's asset under another name; the name map tells the loader.
  app        the app's values when no --package gives them (with --package they must agree):
             version (the server folder is "AssetUpdate" + version), appGameID (its low 8 bits
             scramble bundle files for IPhonePlayer and the Windows editor), cipherKey and cipherIV
             (16 ASCII characters each; the package's "deployment" settings of the same names).
  Any object may carry a "comment" member.
  Files, by name ending (resource path = path below the folder without that ending; asset name =
  its last segment):
    .lua          Lua source, a "textasset" enciphered for the host (syntax checked)
    .prefab.json  node template, "gameobject" (a JSON object)
    .scene.json   scene, "scene" (a JSON object with "roots": [...])
    .png .jpg .jpeg  texture (must decode)      .wav .ogg  sound (must decode)
    .asset        "asset", stored as it is
    anything else data, a "textasset" stored as it is, named without its last extension
  A name-map entry ("BundlePathFile.cfg") is written for every asset that the loader's naming
  rule would not find: textures and sounds in a shared bundle, assets of bundles with their own
  name or of subfolders, renamed assets.)";
}

} // namespace lobbypack
