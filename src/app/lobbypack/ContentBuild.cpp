/*
 * Builds the content of one platform in two phases that share the item list, with the manifest
 * bundle at index 0. Run reads the content source, settles the app values and checks the options;
 * Prepare then packs, scrambles and hashes every bundle in memory. Write compares those hashes
 * with the previous version file, compresses what has to be written on worker threads and puts the
 * files in the plain, server and package folders. The version file lists the items, and the token
 * is the MD5 of that file, so each step depends on the one before it.
 */
#include "app/lobbypack/ContentBuild.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <thread>
#include <map>
#include <ostream>
#include <set>

#include <lua.hpp>
#include <nlohmann/json.hpp>

#include "AssetUpdate/BundleDataConfig.h"
#include "AssetUpdate/BundleXmlDataEditor.h"
#include "AssetUpdate/BundleXmlNameEditor.h"
#include "AssetUpdate/ZipCompressTool.h"
#include "app/lobbypack/ContentSource.h"
#include "crypto/AES_CBCEncodeForLua.h"
#include "crypto/MD5Utils.h"
#include "engine/Application.h"
#include "engine/HostError.h"
#include "engine/audio/Audio.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/render/Texture.h"

namespace fs = std::filesystem;
namespace Files = engine::Files;
using nlohmann::json;

namespace lobbypack {

// The match is exact and case-sensitive, so "android" fails. The spelling comes from
// ContentPlatformName, which also names the output folders. On failure `out` keeps its old value.
bool ParseContentPlatform(const std::string& text, Bundle::ContentPlatform& out) {
    for (auto p : {Bundle::ContentPlatform::Android, Bundle::ContentPlatform::IPhonePlayer, Bundle::ContentPlatform::WindowsPlayer})
        if (text == Bundle::ContentPlatformName(p)) {
            out = p;
            return true;
        }
    return false;
}

namespace {

std::string Quote(const std::string& s) { return "\"" + s + "\""; }

// Units change at exact powers of 1024: 1023 gives "1023 B", 1536 gives "1.5 KiB" and 1048576
// gives "1.00 MiB".
std::string Size(size_t bytes) {
    char buf[32];
    if (bytes < 1024) std::snprintf(buf, sizeof buf, "%zu B", bytes);
    else if (bytes < 1024 * 1024) std::snprintf(buf, sizeof buf, "%.1f KiB", double(bytes) / 1024.0);
    else std::snprintf(buf, sizeof buf, "%.2f MiB", double(bytes) / (1024.0 * 1024.0));
    return buf;
}

// weakly_canonical resolves links in the part of the path that exists and tidies the rest, so an
// output folder that is yet to be created works too. Trailing slashes go because Inside adds its
// own.
std::string Absolute(const std::string& p) {
    std::error_code ec;
    std::string a = fs::weakly_canonical(fs::absolute(p), ec).string();
    while (a.size() > 1 && a.back() == '/') a.pop_back();
    return a;
}

// Both paths must be in the form that Absolute gives. The added slash keeps "/a/bc" from counting
// as inside "/a/b".
bool Inside(const std::string& path, const std::string& folder) {
    return path == folder || path.rfind(folder + "/", 0) == 0;
}

// Accepts strict UTF-8: it rejects stray or missing continuation bytes, overlong forms, surrogates
// and code points above 0x10FFFF. Empty input passes.
bool IsUtf8(const engine::Bytes& b) {
    size_t i = 0, n = b.size();
    while (i < n) {
        uint8_t c = b[i];
        // The top bits of the first byte give the length: 0xE2 >> 4 is 14, so three bytes. A lone
        // continuation byte such as 0x80 matches no pattern and gives 0.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > n) return false;
        uint32_t cp = len == 1 ? c : len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
        for (size_t k = 1; k < len; ++k) {
            if ((b[i + k] & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: C3 A9 starts with 3 and becomes (3 << 6) |
            // 0x29 = 0xE9.
            cp = (cp << 6) | (b[i + k] & 0x3F);
        }
        // A value that would fit a shorter form is refused: C0 80 decodes to 0, which is below
        // 0x80 for two bytes.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

// Digests are compared as plain strings with those of the previous version file, so their letter
// case has to be fixed.
std::string LowerHex(std::string s) { return LowerAscii(std::move(s)); }

// The app's values: the package's, completed (and checked) by content.json's "app" section.
AppValues ResolveApp(const BuildOptions& o, const AppValues& fromSource, bool needAppId) {
    AppValues v;
    // Either source may leave a value empty and the other fills it. When both give one they must
    // be equal, since a package and its content built with different values would not fit
    // together.
    auto merge = [](std::string& out, const std::string& pkg, const std::string& src, const char* what) {
        if (!pkg.empty() && !src.empty() && pkg != src)
            throw InputError(std::string("content.json app.") + what + " " + Quote(src) + " differs from the package's " +
                             Quote(pkg));
        out = pkg.empty() ? src : pkg;
    };
    std::string pVersion, pKey, pIV;
    std::optional<int> pId;
    if (!o.package.empty()) {
        if (!Files::IsDirectory(o.package)) throw InputError("app package folder not found: " + o.package);
        std::string file = o.package + "/settings.json";
        auto text = Files::ReadText(file);
        if (!text) throw InputError("the app package has no settings.json: " + file);
        json s;
        try {
            s = json::parse(*text);
        } catch (const std::exception& e) {
            throw InputError(file + " is not valid JSON: " + e.what());
        }
        if (!s.is_object()) throw InputError(file + " must hold a JSON object");
        // A value that is missing or not a string stays empty here without an error, so
        // content.json can still supply it; the checks after the merge catch what neither source
        // gave.
        if (auto it = s.find("version"); it != s.end() && it->is_string()) pVersion = it->get<std::string>();
        if (auto d = s.find("deployment"); d != s.end() && d->is_object()) {
            if (auto it = d->find("cipherKey"); it != d->end() && it->is_string()) pKey = it->get<std::string>();
            if (auto it = d->find("cipherIV"); it != d->end() && it->is_string()) pIV = it->get<std::string>();
        }
        // The app id of the package's resource record, as the host reads it.
        engine::Application::builtInPath = Absolute(o.package) + "/BuiltIn";
        // The built-in path set just above is process-wide and stays on this package after the
        // function returns. The record read here is also the one that keys BCutEncrypt in
        // Scramble.
        Bundle::BundleCommon::CleanUpGameResData();
        try {
            pId = Bundle::BundleCommon::LoadGameResData().AppGameID;
        } catch (const std::exception& e) {
            // An unreadable record stops the build only when bundles get scrambled. Otherwise the
            // id stays unset and content.json's value, if there is one, is used.
            if (needAppId) throw InputError(std::string("cannot read the package's resource record: ") + e.what());
        }
    }
    merge(v.version, pVersion, fromSource.version, "version");
    merge(v.cipherKey, pKey, fromSource.cipherKey, "cipherKey");
    merge(v.cipherIV, pIV, fromSource.cipherIV, "cipherIV");
    if (pId && fromSource.appGameID && *pId != *fromSource.appGameID)
        throw InputError("content.json app.appGameID " + std::to_string(*fromSource.appGameID) +
                         " differs from the package record's " + std::to_string(*pId));
    v.appGameID = pId ? pId : fromSource.appGameID;
    // Tells Scramble which of its two ways of keying applies.
    v.appGameIDFromPackage = pId.has_value();

    if (v.version.empty())
        throw InputError("no app version: give --package (its settings.json \"version\") or \"app\": {\"version\": ...} in content.json");
    // The version becomes part of a folder name and of the download path, so a "/" in it would add
    // a folder level. The parameter is unsigned char because isalnum is undefined for negative
    // values.
    bool urlSafe = std::all_of(v.version.begin(), v.version.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '.' || c == '_' || c == '-' || c == '+';
    });
    if (!urlSafe || v.version == "." || v.version == "..")
        throw InputError("the app version " + Quote(v.version) + " cannot name the server folder \"AssetUpdate" + v.version +
                         "\" (letters, digits, \".\", \"_\", \"-\" and \"+\" only)");
    if (v.cipherKey.empty() || v.cipherIV.empty())
        throw InputError("no cipher key and IV for the Lua sources: give --package (its \"deployment\" \"cipherKey\" and "
                         "\"cipherIV\") or \"app\": {\"cipherKey\", \"cipherIV\"} in content.json");
    try {
        // Checked before any asset is read, so an unusable key or IV does not surface halfway
        // through Prepare.
        CipherSettings{v.cipherKey, v.cipherIV}.Validate();
    } catch (const std::exception& e) {
        throw InputError(std::string("unusable cipher settings: ") + e.what());
    }
    if (needAppId && !v.appGameID)
        throw InputError("scrambled bundles need the app id: give --package (its resource record) or \"app\": "
                         "{\"appGameID\": ...} in content.json");
    return v;
}

// One file of the version file, ready to write.
struct Item {
    // The entry name in the version file. For a bundle it is the bundle name with "/" turned into
    // "_": "assets/common.package" becomes "assets_common.package". For the manifest it equals
    // fileName.
    std::string dataName;
    std::string fileName;  // bundle name (path below the data folder)
    engine::Bytes bytes;   // the file as installed (scrambled where the platform wants it)
    // Digest of `bytes` after scrambling and before LZMA compression, in lower-case hex.
    std::string md5;
    // These are entry names, not bundle names; Prepare translates them.
    std::vector<std::string> dependDataNames;
    int assets = 0;
};

// Made for a single Run: the members carry results from one phase to the next and are not reset.
// It keeps references to the options and the stream, so both must outlive it.
class Builder {
public:
    Builder(const BuildOptions& o, std::ostream& out) : o_(o), out_(out) {}

    // Every check on the input, Prepare included, comes before Write, so an InputError leaves the
    // output folders as they were.
    BuildResult Run() {
        auto started = std::chrono::steady_clock::now();
        src_ = ReadContentSource(o_.source);
        if (o_.editor && o_.platform != Bundle::ContentPlatform::WindowsPlayer)
            throw InputError("--editor applies to WindowsPlayer content only");
        // Must be settled before ResolveApp, which demands an app id only when bundles get
        // scrambled.
        scramble_ = o_.platform == Bundle::ContentPlatform::IPhonePlayer || o_.editor;
        app_ = ResolveApp(o_, src_.app, scramble_);
        if (!o_.noticeUrl.empty() || !o_.noticeTips.empty()) {
            if (o_.noticeUrl.empty() || o_.noticeTips.empty())
                throw InputError("an upgrade notice needs both --notice-url and --notice-tips");
            // The lower-case copy serves only to compare the scheme, so one written in capitals
            // passes and the notice keeps the address as given.
            std::string lower = LowerAscii(o_.noticeUrl);
            if (lower.rfind("http://", 0) != 0 && lower.rfind("https://", 0) != 0)
                throw InputError("--notice-url must be an http or https address (the host opens no other): " + o_.noticeUrl);
        }
        platformName_ = Bundle::ContentPlatformName(o_.platform);
        manifestName_ = std::string("Assetbundle_") + platformName_;

        std::string root = src_.root;
        std::string out = Absolute(o_.out);
        // Output inside the source would be met again by the next build, as bundle files or as
        // unused ones. Both paths are canonical, so a link does not hide the overlap.
        if (Inside(out, root)) throw InputError("--out " + o_.out + " lies inside the content folder " + o_.source);
        result_.plainFolder = out + "/" + platformName_;
        result_.serverFolder = out + "/AssetUpdate" + app_.version + "/" + platformName_;
        if (!o_.package.empty()) {
            result_.packageFolder = Absolute(o_.package) + "/Content";
            if (Inside(result_.packageFolder, root))
                throw InputError("the package's Content folder lies inside the content folder " + o_.source);
        }

        Say("lobbypack: " + std::string(platformName_) + (o_.editor ? " (Windows editor)" : "") + " content of app version " +
            app_.version + " from " + root);
        for (auto& f : src_.unusedFiles) Say("  not in any bundle, left out: " + f);

        Prepare();
        Write();

        double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.2f s", secs);
        Say("done: " + std::to_string(result_.bundles) + " bundles (" + std::to_string(result_.written) + " written, " +
            std::to_string(result_.unchanged) + " unchanged), token " + result_.token + ", in " + buf);
        return result_;
    }

private:
    void Say(const std::string& line) {
        if (!o_.quiet) out_ << line << std::endl;
    }

    // An XOR with one byte, so applying it twice restores the input. With app id 300 the key is
    // 300 & 255 = 44 (0x2C), and byte 0x55 becomes 0x79. The id can be dereferenced because
    // ResolveApp has insisted on it whenever scramble_ is set.
    void Scramble(engine::Bytes& bytes) {
        if (!scramble_) return;
        if (app_.appGameIDFromPackage) {
            Bundle::BundleCommon::BCutEncrypt(bytes);  // keyed by the package's resource record
        } else {
            // The same transform, keyed by content.json's app id.
            uint8_t key = uint8_t(*app_.appGameID & 255);
            for (auto& b : bytes) b ^= key;
        }
    }

    // Reads, checks and packs every bundle in memory: bad input stops the build before any file
    // is written.
    void Prepare() {
        AES_CBCEncodeForLua cipher(CipherSettings{app_.cipherKey, app_.cipherIV});
        lua_State* L = luaL_newstate();
        // Closes the Lua state on every way out, including the exceptions that bad assets raise
        // below.
        struct Close {
            lua_State* L;
            ~Close() { lua_close(L); }
        } closeLua{L};

        // Filled for all bundles before the main loop, since a bundle may depend on one that comes
        // later in the list.
        std::map<std::string, std::string> dataNameOf;
        for (auto& b : src_.bundles) dataNameOf[b.name] = b.dataName;
        for (auto& b : src_.bundles) {
            // The check on bundle names refuses "assetbundle_..." only at the top level. A bundle
            // "assetbundle/android" passes that, yet its entry name "assetbundle_android" equals
            // the Android manifest's when case is ignored.
            if (LowerAscii(b.dataName) == LowerAscii(manifestName_))
                throw InputError("bundle " + Quote(b.name) + " takes the name of the manifest bundle");
            engine::AssetBundleWriter w(b.name);
            for (auto& a : b.assets) {
                std::string path = src_.root + "/" + a.file;
                auto bytes = Files::ReadBytes(path);
                if (!bytes) throw InputError("cannot read " + a.file);
                try {
                    AddAsset(w, a, std::move(*bytes), cipher, L);
                } catch (const InputError&) {
                    // An InputError from AddAsset goes on unchanged, while other exceptions get
                    // the file name put in front so the user can find the asset.
                    throw;
                } catch (const std::exception& e) {
                    throw InputError(a.file + ": " + e.what());
                }
            }
            Item item;
            item.dataName = b.dataName;
            item.fileName = b.name;
            item.bytes = w.Write();
            item.assets = int(b.assets.size());
            for (auto& d : b.dependencies) item.dependDataNames.push_back(dataNameOf[d]);
            // Scrambling comes before hashing because the digest must describe the file as it is
            // installed.
            Scramble(item.bytes);
            item.md5 = LowerHex(Md5Help::Md5Buffer(item.bytes));
            items_.push_back(std::move(item));
        }
        engine::AssetBundleWriter m(manifestName_);
        std::vector<engine::AssetBundleManifest::Entry> entries;
        // The manifest refers to bundles by bundle name, whereas the version file uses entry names
        // with "_".
        for (auto& b : src_.bundles) entries.push_back({b.name, b.dependencies});
        try {
            m.SetManifest(entries);
        } catch (const std::exception& e) {
            throw InputError(std::string("the bundle manifest cannot be made: ") + e.what());
        }
        Item manifest;
        manifest.dataName = manifestName_;
        manifest.fileName = manifestName_;
        manifest.bytes = m.Write();
        Scramble(manifest.bytes);
        manifest.md5 = LowerHex(Md5Help::Md5Buffer(manifest.bytes));
        // Write takes index 0 as the manifest, so it has to go to the front. The bundles keep
        // their content.json order behind it.
        items_.insert(items_.begin(), std::move(manifest));
        result_.bundles = int(src_.bundles.size());
    }

    // Checks one asset and adds it to the bundle. Lua text is compiled as a test and stored
    // enciphered, node templates and scenes are parsed as JSON, and the remaining types go in byte
    // for byte. Failures are thrown, so nothing half checked reaches Write.
    void AddAsset(engine::AssetBundleWriter& w, const SourceAsset& a, engine::Bytes bytes, const AES_CBCEncodeForLua& cipher,
                  lua_State* L) {
        if (a.lua) {
            if (!IsUtf8(bytes)) throw InputError(a.file + ": a Lua source must be UTF-8 text");
            // luaL_loadbufferx does not skip a byte order mark, so it would be a syntax error.
            // Cutting it here also keeps it out of the stored text.
            size_t skip = bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
            std::string text(bytes.begin() + skip, bytes.end());
            // The "@" tells Lua that the chunk name is a file name, so its messages begin with the
            // file and line.
            std::string chunk = "@" + a.file;
            // This only compiles; the script is not run. Mode "t" refuses precompiled chunks.
            if (luaL_loadbufferx(L, text.data(), text.size(), chunk.c_str(), "t") != LUA_OK) {
                // The message is copied before the pop, as the Lua string may be collected once it
                // is off the stack.
                std::string err = lua_tostring(L, -1) ? lua_tostring(L, -1) : "syntax error";
                lua_pop(L, 1);
                throw InputError("Lua syntax error: " + err);
            }
            // Drops the compiled function. One Lua state serves all assets, so each call has to
            // leave its stack as it found it.
            lua_pop(L, 1);
            w.AddText(a.assetName, "textasset", cipher.Encode(text));
            return;
        }
        if (a.type == "gameobject" || a.type == "scene") {
            json doc;
            try {
                doc = json::parse(bytes.begin(), bytes.end());
            } catch (const std::exception& e) {
                throw InputError(a.file + " is not valid JSON: " + e.what());
            }
            if (!doc.is_object())
                throw InputError(a.file + ": a " + std::string(a.type == "scene" ? "scene" : "node template") +
                                 " must be a JSON object");
            // contains comes first because operator[] on a non-const object would insert a null
            // "roots" where there was none.
            if (a.type == "scene" && !(doc.contains("roots") && doc["roots"].is_array()))
                throw InputError(a.file + ": a scene needs \"roots\": [ ...nodes ]");
            w.AddJson(a.assetName, a.type, doc);
            return;
        }
        std::string error;
        // The decoded image is thrown away; decoding is only a test that the host can use the
        // file, and the original bytes are what gets stored.
        if (a.type == "texture" && !engine::Texture2D::Decode(bytes, a.assetName, &error))
            throw InputError(a.file + " is not an image the host can decode" + (error.empty() ? "" : ": " + error));
        if (a.type == "sound" && !engine::AudioClip::Decode(a.assetName, bytes, &error))
            throw InputError(a.file + " is not a sound the host can decode" + (error.empty() ? "" : ": " + error));
        w.Add(a.assetName, a.type, std::move(bytes));
    }

    // Turns the path of a compressed copy into that of its plain file:
    // "/assets/common.package_compress" gives "/assets/common.package". Each search starts again
    // at the beginning, so a tag formed by an earlier removal goes too.
    static std::string StripCompress(std::string path) {
        static const std::string tag = "_compress";
        for (size_t pos; (pos = path.find(tag)) != std::string::npos;) path.erase(pos, tag.size());
        return path;
    }

    // Bundle names hold folders, so the parent may not exist yet.
    static void WriteFile(const std::string& path, const engine::Bytes& bytes) {
        Files::CreateDirectories(Files::Parent(path));
        Files::WriteAtomic(path, bytes.data(), bytes.size());
    }

    // A missing or unreadable file gives an empty list. Write then finds no unchanged bundle and
    // has no old files to remove.
    std::vector<Bundle::BundleDataConfig> PreviousVersionFile() {
        std::string file = result_.plainFolder + "/" + Bundle::BundleCommon::MainVersionFile;
        if (!Files::Exists(file)) return {};
        try {
            return Bundle::BundleXmlDataEditor::LoadAllDataGroup(file);
        } catch (const std::exception& e) {
            Say("  the previous version file cannot be read (" + std::string(e.what()) + "); building everything");
            return {};
        }
    }

    void Write() {
        const std::string& plain = result_.plainFolder;
        const std::string& server = result_.serverFolder;
        const std::string& pkg = result_.packageFolder;
        // These folders get the compressed copies; the plain folder gets the uncompressed bundles
        // and is handled on its own. The package folder takes part only when a package was given.
        std::vector<std::string> folders = {server};
        if (!pkg.empty()) folders.push_back(pkg);
        Files::CreateDirectories(plain);
        for (auto& f : folders) Files::CreateDirectories(f);

        auto previous = PreviousVersionFile();
        // The pointers lead into `previous`, which must not change while this map is in use. For a
        // repeated name, emplace keeps the first entry.
        std::map<std::string, const Bundle::BundleDataConfig*> prevByName;
        for (auto& p : previous) prevByName.emplace(p.mDataName, &p);

        // Which files must be written; their LZMA copies are made on worker threads, in list
        // order, while this thread writes and reports them in that order.
        size_t n = items_.size();
        // entries, unchanged and packedFutures all use the index of items_, so position i means
        // the same item in each.
        std::vector<Bundle::BundleDataConfig> entries(n);
        std::vector<bool> unchanged(n, false);
        std::set<std::string> relPaths;
        for (size_t i = 0; i < n; ++i) {
            Item& item = items_[i];
            Bundle::BundleDataConfig& c = entries[i];
            c.mDataName = item.dataName;
            // For "assets/common.package" this gives "/assets/common.package_compress", with a
            // leading slash so that it can be appended to a folder path.
            c.RelativePath = "/" + item.fileName + "_compress";
            c.mMD5 = item.md5;
            c.mDependDataGroup = item.dependDataNames;
            relPaths.insert(c.RelativePath);
            if (o_.changedOnly) {
                auto it = prevByName.find(c.mDataName);
                // An item is skipped only if its digest and path equal the previous entry's and
                // its files exist in the plain folder and in every target folder. A package folder
                // that is new therefore causes all items to be written. Files on disk are tested
                // for presence, not for content.
                bool same = it != prevByName.end() && it->second->mMD5 == c.mMD5 &&
                            it->second->RelativePath == c.RelativePath && Files::Exists(plain + "/" + item.fileName);
                for (auto& f : folders) same = same && Files::Exists(f + c.RelativePath);
                unchanged[i] = same;
            }
        }
        // The list must be complete before the first worker starts: growing the vector moves the
        // tasks, and the workers index it without a lock.
        std::vector<std::packaged_task<engine::Bytes()>> tasks;
        std::vector<std::future<engine::Bytes>> packedFutures(n);
        std::vector<size_t> taskItem;
        for (size_t i = 0; i < n; ++i) {
            if (unchanged[i]) continue;
            // The pointer stays good because items_ is not changed during Write.
            const engine::Bytes* bytes = &items_[i].bytes;
            tasks.emplace_back([bytes] { return Bundle::ZipCompressTool::CompressBytesLZMA(bytes->data(), bytes->size(), {}); });
            packedFutures[i] = tasks.back().get_future();
        }
        std::atomic<size_t> next{0};
        std::vector<std::jthread> workers;
        // At least one thread and no more than there are tasks: 0 jobs with five tasks gives 1, 4
        // jobs with two tasks gives 2, and no tasks gives no threads.
        size_t jobs = std::min<size_t>(std::max(1, o_.jobs), tasks.size());
        for (size_t w = 0; w < jobs; ++w)
            workers.emplace_back([&] {
                // fetch_add hands each index to one thread, so a task runs once. An exception
                // inside a task is kept in its future and does not end the thread.
                for (size_t t; (t = next.fetch_add(1)) < tasks.size();) tasks[t]();
            });
        struct Join {
            std::vector<std::jthread>& w;
            // Destroying a jthread joins it, so clearing the vector waits for the workers while
            // the tasks and the counter they use still exist.
            ~Join() { w.clear(); }  // joins, also when a write below fails
        } join{workers};

        for (size_t i = 0; i < n; ++i) {
            Item& item = items_[i];
            Bundle::BundleDataConfig& c = entries[i];
            std::string label = "[" + std::to_string(i + 1) + "/" + std::to_string(n) + "] " + item.fileName;
            bool isManifest = i == 0;
            if (unchanged[i]) {
                std::error_code ec;
                // Nothing was compressed for this item, so its packed size is read from the copy
                // already in the server folder.
                c.mFileSize = int64_t(fs::file_size(server + c.RelativePath, ec));
                if (!isManifest) ++result_.unchanged;
                Say("  " + label + ": unchanged");
            } else {
                // Waits for this item's task, which keeps files and messages in list order even if
                // later tasks finish first. A failure during compression is thrown here.
                engine::Bytes packed = packedFutures[i].get();
                WriteFile(plain + "/" + item.fileName, item.bytes);
                for (auto& f : folders) WriteFile(f + c.RelativePath, packed);
                // The size recorded is that of the compressed copy, while the digest in the same
                // entry covers the uncompressed bytes.
                c.mFileSize = int64_t(packed.size());
                if (!isManifest) ++result_.written;
                std::string what = isManifest ? "manifest of " + std::to_string(src_.bundles.size()) + " bundles"
                                              : std::to_string(item.assets) + (item.assets == 1 ? " asset" : " assets");
                Say("  " + label + ": " + what + ", " + Size(item.bytes.size()) + ", " + Size(packed.size()) + " packed" +
                    (scramble_ ? ", scrambled" : ""));
            }
        }

        // Files of bundles that the previous build wrote and this one does not.
        for (auto& p : previous) {
            if (relPaths.count(p.RelativePath)) continue;
            const std::string& rel = p.RelativePath;
            // These paths come from a file on disk and are about to be deleted, so each must begin
            // with "/", be a plain relative path after it and carry the "_compress" tag. An entry
            // such as "/../x_compress" is passed over.
            if (rel.size() < 2 || rel[0] != '/' || !Files::IsPlainRelativePath(rel.substr(1)) ||
                rel.find("_compress") == std::string::npos)
                continue;
            // The version file names only the compressed copy; the plain file's path is worked out
            // from it.
            Files::Delete(plain + StripCompress(rel));
            for (auto& f : folders) Files::Delete(f + rel);
            Say("  removed " + p.mDataName + " (no longer built)");
        }

        // The name map and the version file, each written whole and renamed into place.
        std::string nameTmp = plain + "/.lobbypack-names.tmp";
        std::string versionTmp = plain + "/.lobbypack-version.tmp";
        // Clears temporary files that an interrupted build may have left, so that both start from
        // nothing.
        Files::Delete(nameTmp);
        Files::Delete(versionTmp);
        std::vector<Bundle::BundleNameXMLData> names;
        for (auto& e : src_.nameMap) names.push_back({e.resName, e.bundleName, e.newFileName});
        Bundle::BundleXmlNameEditor::InitBaseXmlData(nameTmp);
        // With no entries, the base file written just above serves as the whole name map.
        if (!names.empty()) Bundle::BundleXmlNameEditor::SaveDataGroupToXml(names, nameTmp);
        Bundle::BundleXmlDataEditor::InitBaseXmlData(versionTmp);
        Bundle::BundleXmlDataEditor::SaveDataGroupToXml(entries, versionTmp);
        std::string nameFile = plain + "/" + Bundle::BundleCommon::BundlePathFile;
        std::string versionFile = plain + "/" + Bundle::BundleCommon::MainVersionFile;
        // The temporary files lie in the same folder as their targets, so the rename stays within
        // one file system and replaces the old file in one step.
        fs::rename(nameTmp, nameFile);
        fs::rename(versionTmp, versionFile);
        result_.nameMapEntries = int(names.size());

        // Taken from the version file in its final place. Since that file holds the digest of
        // every item, a change in any bundle changes the token.
        result_.token = MD5Utils::EncodeFile(versionFile);
        Files::WriteAtomic(plain + "/" + Bundle::BundleCommon::VersionMD5File, result_.token);

        // Compressed from the files just renamed, so the packed copies unpack to exactly what the
        // plain folder holds and what the token was made from.
        auto packedNames = Bundle::ZipCompressTool::CompressBytesLZMA(*Files::ReadBytes(nameFile));
        auto packedVersion = Bundle::ZipCompressTool::CompressBytesLZMA(*Files::ReadBytes(versionFile));
        std::string notice = server + "/NewVersionFile.txt";
        for (auto& f : folders) {
            WriteFile(f + "/BundlePathFile.cfg_Compress", packedNames);
            WriteFile(f + "/VersionConfig.Cfg_Compress", packedVersion);
        }
        if (!o_.noticeUrl.empty()) {
            std::string text = json{{"Url", o_.noticeUrl}, {"Tips", o_.noticeTips}}.dump();
            Files::WriteAtomic(notice, text);
        } else if (Files::Exists(notice)) {
            // A build without notice options withdraws the earlier notice, which would otherwise
            // stay on the server. The notice is kept in the server folder alone, not in the
            // package.
            Files::Delete(notice);
            Say("  removed the upgrade notice of an earlier build");
        }
        // The token last: a client that reads it finds everything it names in place.
        for (auto& f : folders) Files::WriteAtomic(f + "/" + Bundle::BundleCommon::VersionMD5File, result_.token);

        Say("  name map: " + std::to_string(names.size()) + " entries; version file: " + std::to_string(entries.size()) +
            " entries");
        Say("  bundles and plain files: " + plain);
        Say("  server folder:           " + server + (o_.noticeUrl.empty() ? "" : " (with the upgrade notice)"));
        if (!pkg.empty()) Say("  package content:         " + pkg);
    }

    const BuildOptions& o_;
    std::ostream& out_;
    ContentSource src_;
    AppValues app_;
    bool scramble_ = false;
    std::string platformName_, manifestName_;
    std::vector<Item> items_;
    BuildResult result_;
};

} // namespace

// Each call gets its own Builder, so no state passes from one build to the next.
BuildResult RunBuild(const BuildOptions& options, std::ostream& progress) { return Builder(options, progress).Run(); }

} // namespace lobbypack
