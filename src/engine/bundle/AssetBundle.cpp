/*
 * Reads and writes asset bundles, which are zip archives with a JSON index giving each asset's
 * name, type and archive entry. Opening a bundle checks the whole index first; after that,
 * LoadAsset finds an entry, reads its bytes, passes them to the factory for its type and caches
 * the result until Unload. A process-wide list of weak pointers tracks the open bundles, and a
 * process-wide map holds the factories. The writer gathers assets in memory under the same naming
 * rules and produces the archive in one go.
 */
#include "engine/bundle/AssetBundle.h"

#include <zip.h>

#include <algorithm>
#include <unordered_set>

#include "engine/HostError.h"
#include "engine/Log.h"

namespace engine {

namespace {

constexpr uint64_t kMaxEntryBytes = uint64_t(1) << 30;  // no asset of ours comes near this
constexpr size_t kReadSlice = 16 * 1024;

// Only A to Z are folded, so the bytes of multi-byte UTF-8 characters stay as they are. Reader and
// writer both use this, which makes them agree on which names are equal.
std::string LowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

// The pointers are weak so that being listed does not keep a bundle alive.
std::vector<std::weak_ptr<AssetBundle>>& OpenBundles() {
    static std::vector<std::weak_ptr<AssetBundle>> open;
    return open;
}

std::unordered_map<std::string, AssetBundle::AssetFactory>& Factories();

std::optional<nlohmann::json> ParseJson(const Bytes& bytes) {
    // With exceptions turned off, a syntax error yields a discarded value, which becomes nullopt.
    auto doc = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (doc.is_discarded()) return std::nullopt;
    return doc;
}

void InstallDefaultFactories(std::unordered_map<std::string, AssetBundle::AssetFactory>& f) {
    // Clearing first means a reset also removes factories registered for other types.
    f.clear();
    f["textasset"] = [](const std::string& name, Bytes bytes) -> std::shared_ptr<Asset> {
        return std::make_shared<TextAsset>(name, std::move(bytes));
    };
    f["gameobject"] = [](const std::string& name, Bytes bytes) -> std::shared_ptr<Asset> {
        auto doc = ParseJson(bytes);
        // Factories report bad content by throwing; LoadAsset catches it, logs it and returns
        // nullptr.
        if (!doc || !doc->is_object()) throw HostError("the node template is not a JSON object");
        return std::make_shared<NodeTemplate>(name, std::move(*doc));
    };
    f["scene"] = [](const std::string& name, Bytes bytes) -> std::shared_ptr<Asset> {
        auto doc = ParseJson(bytes);
        if (!doc || !doc->is_object()) throw HostError("the scene is not a JSON object");
        return std::make_shared<SceneAsset>(name, std::move(*doc));
    };
    f[BundleFormat::kManifestType] = [](const std::string& name, Bytes bytes) -> std::shared_ptr<Asset> {
        auto doc = ParseJson(bytes);
        // Only the syntax is tested here, since EntriesFromJson checks the structure itself.
        if (!doc) throw HostError("the manifest is not valid JSON");
        return std::make_shared<AssetBundleManifest>(name, AssetBundleManifest::EntriesFromJson(*doc));
    };
}

std::unordered_map<std::string, AssetBundle::AssetFactory>& Factories() {
    static std::unordered_map<std::string, AssetBundle::AssetFactory> factories = [] {
        std::unordered_map<std::string, AssetBundle::AssetFactory> f;
        InstallDefaultFactories(f);
        return f;
    }();
    return factories;
}

std::string ZipErrorText(int code) {
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    // The text is copied before zip_error_fini, because the returned string can belong to the
    // error object.
    std::string text = zip_error_strerror(&e);
    zip_error_fini(&e);
    return text;
}

// Relies on dump() throwing for a string that is not UTF-8. Write() dumps the same names into the
// index, so a name accepted here cannot make that step throw.
bool IsValidUtf8(const std::string& s) {
    try {
        (void)nlohmann::json(s).dump();
        return true;
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}

} // namespace

// ---- format ----

bool BundleFormat::IsAssetType(std::string_view type) {
    return type == "texture" || type == "gameobject" || type == "sound" || type == "textasset" || type == "asset" ||
           type == "scene";
}

// ---- manifest ----

AssetBundleManifest::AssetBundleManifest(std::string name, std::vector<Entry> bundles)
    : Asset(std::move(name)), bundles_(std::move(bundles)) {
    // emplace keeps the first position if a name occurs twice, so lookups then answer from the
    // earlier entry.
    for (size_t i = 0; i < bundles_.size(); ++i) byName_.emplace(bundles_[i].name, i);
}

std::vector<std::string> AssetBundleManifest::GetAllAssetBundles() const {
    std::vector<std::string> names;
    names.reserve(bundles_.size());
    for (const Entry& e : bundles_) names.push_back(e.name);
    return names;
}

std::vector<std::string> AssetBundleManifest::GetDirectDependencies(const std::string& bundle) const {
    auto it = byName_.find(bundle);
    // An unlisted bundle gives an empty list, the same answer as a bundle without dependencies.
    return it == byName_.end() ? std::vector<std::string>{} : bundles_[it->second].dependencies;
}

// Dependencies come before the bundles that need them, so the result can be loaded from front to
// back. If A needs B and C, and B needs C, the walk finishes C, then B, and returns C, B.
std::vector<std::string> AssetBundleManifest::GetAllDependencies(const std::string& bundle) const {
    // Depth-first, post-order, with an explicit stack so a long chain cannot exhaust the C stack.
    std::vector<std::string> result;
    // Seeding the set with the starting bundle keeps it out of its own result and, together with
    // the insert below, ends cycles: each name is pushed at most once.
    std::unordered_set<std::string> seen{bundle};
    struct Frame {
        const std::vector<std::string>* deps;
        size_t next;
        std::string name;
    };
    // Static because frames hold a pointer to it. A name the manifest does not list counts as
    // having no dependencies, but is still returned.
    static const std::vector<std::string> kNone;
    auto depsOf = [&](const std::string& n) -> const std::vector<std::string>* {
        auto it = byName_.find(n);
        return it == byName_.end() ? &kNone : &bundles_[it->second].dependencies;
    };
    std::vector<Frame> stack;
    stack.push_back({depsOf(bundle), 0, bundle});
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next < top.deps->size()) {
            const std::string& d = (*top.deps)[top.next++];
            // The push can reallocate the stack and invalidate top, so the loop continues at once
            // and fetches it again. The name d lives in the manifest's entries, not in the stack,
            // and stays valid.
            if (seen.insert(d).second) stack.push_back({depsOf(d), 0, d});
            continue;
        }
        // The name is taken out before pop_back destroys its frame. An empty stack afterwards
        // means the starting bundle itself has finished, and that one is not reported.
        std::string done = std::move(top.name);
        stack.pop_back();
        if (!stack.empty()) result.push_back(std::move(done));
    }
    return result;
}

nlohmann::json AssetBundleManifest::ToJson() const {
    nlohmann::json list = nlohmann::json::array();
    // Produces the form EntriesFromJson accepts, such as
    // {"bundles":[{"name":"a","dependencies":["b"]}]}.
    for (const Entry& e : bundles_) list.push_back({{"name", e.name}, {"dependencies", e.dependencies}});
    return {{"bundles", std::move(list)}};
}

// Throws HostError at the first malformed entry. A missing "dependencies" key means none, and
// dependency names are not compared with the listed bundles here; SetManifest does that when
// writing.
std::vector<AssetBundleManifest::Entry> AssetBundleManifest::EntriesFromJson(const nlohmann::json& doc) {
    if (!doc.is_object() || !doc.contains("bundles") || !doc["bundles"].is_array())
        throw HostError("the manifest has no \"bundles\" list");
    std::vector<Entry> out;
    std::unordered_set<std::string> names;
    for (const auto& b : doc["bundles"]) {
        if (!b.is_object() || !b.contains("name") || !b["name"].is_string())
            throw HostError("a manifest entry has no bundle name");
        Entry e;
        e.name = b["name"].get<std::string>();
        if (!names.insert(e.name).second) throw HostError("the manifest lists \"" + e.name + "\" twice");
        if (b.contains("dependencies")) {
            if (!b["dependencies"].is_array()) throw HostError("the dependencies of \"" + e.name + "\" are not a list");
            for (const auto& d : b["dependencies"]) {
                if (!d.is_string()) throw HostError("a dependency of \"" + e.name + "\" is not a name");
                e.dependencies.push_back(d.get<std::string>());
            }
        }
        out.push_back(std::move(e));
    }
    return out;
}

// ---- reading ----

AssetBundle::AssetBundle(Token, std::string label) : Object(std::move(label)) {}

// By the time this runs no strong reference is left, so this bundle's own list entry has expired
// and is swept out with the others. The archive is closed in the body, before memory_ is destroyed
// as a member.
AssetBundle::~AssetBundle() {
    if (archive_) zip_discard(archive_);
    archive_ = nullptr;
    auto& open = OpenBundles();
    std::erase_if(open, [](const std::weak_ptr<AssetBundle>& w) { return w.expired(); });
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromFile(const std::string& path, std::string* error) {
    // A non-null path selects the file branch of Open; the in-memory variant passes nullptr.
    return Open(path, {}, &path, error);
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromMemory(Bytes bytes, std::string* error) {
    // The label needs the size, so it is built before bytes is moved from.
    std::string label = "(in memory, " + std::to_string(bytes.size()) + " bytes)";
    return Open(std::move(label), std::move(bytes), nullptr, error);
}

std::shared_ptr<AssetBundle> AssetBundle::Open(std::string label, Bytes memory, const std::string* path,
                                               std::string* error) {
    auto bundle = std::make_shared<AssetBundle>(Token{}, label);
    std::string why;
    if (path) {
        int code = 0;
        bundle->archive_ = zip_open(path->c_str(), ZIP_RDONLY, &code);
        if (!bundle->archive_) why = "not a readable zip archive: " + ZipErrorText(code);
    } else {
        bundle->memory_ = std::move(memory);
        zip_error_t ze;
        zip_error_init(&ze);
        // The source is built on the buffer now held by memory_, and the 0 tells libzip not to
        // free it.
        zip_source_t* src = zip_source_buffer_create(bundle->memory_.data(), bundle->memory_.size(), 0, &ze);
        if (src) {
            bundle->archive_ = zip_open_from_source(src, ZIP_RDONLY, &ze);
            // The archive takes over the source only when opening succeeds; after a failure it
            // must be freed here.
            if (!bundle->archive_) zip_source_free(src);
        }
        if (!bundle->archive_) why = std::string("not a readable zip archive: ") + zip_error_strerror(&ze);
        zip_error_fini(&ze);
    }
    // A bad index closes the archive and clears the pointer, so failures of either kind reach the
    // single error report below.
    if (bundle->archive_ && !bundle->ReadIndex(why)) {
        zip_discard(bundle->archive_);
        bundle->archive_ = nullptr;
    }
    if (!bundle->archive_) {
        std::string message = "Cannot open bundle " + label + ": " + why;
        Log::Error(message);
        if (error) *error = message;
        return nullptr;
    }
    bundle->memory_.shrink_to_fit();
    // Registered only after the index has been accepted, so lookups across open bundles never meet
    // a half-read one.
    OpenBundles().push_back(bundle);
    return bundle;
}

namespace {

// Reads one whole entry, or returns nullopt with the reason in error. The error string doubles as
// the failure flag inside, which is why it is cleared first.
std::optional<Bytes> ReadZipEntry(zip_t* za, uint64_t index, std::string& error) {
    error.clear();
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, index, 0, &st) != 0) {
        error = zip_strerror(za);
        return std::nullopt;
    }
    // libzip marks which stat fields it filled in. With a known size the limit is enforced before
    // anything is allocated; otherwise it is enforced while reading.
    const bool sized = (st.valid & ZIP_STAT_SIZE) != 0;
    if (sized && st.size > kMaxEntryBytes) {
        error = "entry is too large (" + std::to_string(st.size) + " bytes)";
        return std::nullopt;
    }
    zip_file_t* f = zip_fopen_index(za, index, 0);
    if (!f) {
        error = zip_strerror(za);
        return std::nullopt;
    }
    Bytes out;
    auto readInto = [&](uint8_t* at, size_t want) -> zip_int64_t {
        zip_int64_t n = zip_fread(f, at, want);
        if (n < 0) error = zip_file_strerror(f);
        return n;
    };
    if (sized) {
        // Straight into place; one more read must find the end (and makes libzip check the CRC).
        out.resize(size_t(st.size));
        size_t have = 0;
        while (have < out.size()) {
            zip_int64_t n = readInto(out.data() + have, out.size() - have);
            if (n < 0) break;
            // End of data before the buffer is full; without this test the loop would never
            // finish.
            if (n == 0) {
                error = "entry is shorter than its header says";
                break;
            }
            have += size_t(n);
        }
        uint8_t probe[1];
        // For an empty entry the loop above does not run, so this is its only read.
        if (error.empty()) {
            zip_int64_t n = readInto(probe, sizeof probe);
            if (n > 0) error = "entry is longer than its header says";
        }
    } else {
        uint8_t slice[kReadSlice];
        for (;;) {
            zip_int64_t n = readInto(slice, sizeof slice);
            // Zero is the normal end; for a negative count readInto has already set the error.
            if (n <= 0) break;
            out.insert(out.end(), slice, slice + n);
            // Tested after the append, so out can pass the limit by at most one slice before the
            // entry is refused.
            if (out.size() > kMaxEntryBytes) {
                error = "entry is too large";
                break;
            }
        }
    }
    // The close result is ignored here because the first error is the one worth reporting.
    if (!error.empty()) {
        zip_fclose(f);
        return std::nullopt;
    }
    // Closing can still report an error, so the bytes are handed out only after it returns 0.
    int closed = zip_fclose(f);
    if (closed != 0) {
        error = ZipErrorText(closed);
        return std::nullopt;
    }
    return out;
}

} // namespace

// Checks the index and fills entries_ and byLowerName_. It stops at the first problem with the
// reason in error; Open then drops the bundle, so partly filled tables are not used.
bool AssetBundle::ReadIndex(std::string& error) {
    zip_int64_t indexAt = zip_name_locate(archive_, BundleFormat::kIndexEntry, 0);
    if (indexAt < 0) {
        error = std::string("the zip archive is not a bundle (it has no \"") + BundleFormat::kIndexEntry + "\")";
        return false;
    }
    std::string why;
    auto bytes = ReadZipEntry(archive_, uint64_t(indexAt), why);
    if (!bytes) {
        error = "its index cannot be read: " + why;
        return false;
    }
    auto doc = ParseJson(*bytes);
    if (!doc || !doc->is_object()) {
        error = "its index is not a JSON object";
        return false;
    }
    if (doc->value("format", std::string()) != BundleFormat::kFormatName) {
        error = std::string("its index is not a \"") + BundleFormat::kFormatName + "\" index";
        return false;
    }
    auto version = doc->find("version");
    // A version written as 1.0 is refused too, since it parses as a floating-point number.
    if (version == doc->end() || !version->is_number_integer()) {
        error = "its index has no format version";
        return false;
    }
    if (version->get<int64_t>() != BundleFormat::kVersion) {
        error = "its index has format version " + std::to_string(version->get<int64_t>()) + ", this host reads " +
                std::to_string(BundleFormat::kVersion);
        return false;
    }
    // The name is optional, but if present it must be a string.
    if (auto n = doc->find("name"); n != doc->end()) {
        if (!n->is_string()) {
            error = "its index gives a bundle name that is not a string";
            return false;
        }
        bundleName_ = n->get<std::string>();
    }
    auto assets = doc->find("assets");
    if (assets == doc->end() || !assets->is_array()) {
        error = "its index has no \"assets\" list";
        return false;
    }
    entries_.clear();
    byLowerName_.clear();
    for (const auto& a : *assets) {
        // A missing key, a value that is not a string and an empty string all give nullptr. The
        // result points into doc and needs no copy while doc lives.
        auto str = [&](const char* key) -> const std::string* {
            if (!a.is_object()) return nullptr;
            auto it = a.find(key);
            return it != a.end() && it->is_string() && !it->get_ref<const std::string&>().empty()
                       ? &it->get_ref<const std::string&>()
                       : nullptr;
        };
        const std::string *name = str("name"), *type = str("type"), *entry = str("entry");
        if (!name || !type || !entry) {
            error = "its index has an asset without name, type or entry";
            return false;
        }
        // The entry is resolved to its archive position once, and later reads use that number. One
        // missing entry rejects the whole bundle at opening, not at the first load.
        zip_int64_t at = zip_name_locate(archive_, entry->c_str(), 0);
        if (at < 0) {
            error = "its index lists \"" + *name + "\" in the entry \"" + *entry + "\", which the archive lacks";
            return false;
        }
        std::string lower = LowerAscii(*name);
        // Holds the positions of all entries whose names differ only in ASCII case. A texture
        // "Hero" and a sound "hero" can share it, but a second texture "HERO" is refused.
        auto& same = byLowerName_[lower];
        for (size_t i : same) {
            if (entries_[i].type == *type) {
                error = "its index lists the " + *type + " \"" + *name + "\" twice";
                return false;
            }
        }
        // The size before the push is the position the new entry is about to take.
        same.push_back(entries_.size());
        entries_.push_back({*name, *type, *entry, uint64_t(at)});
    }
    return true;
}

// Ignores ASCII case in the name but compares the type exactly. With an empty type the first match
// in index order wins. The pointer refers into entries_, so it must not be kept across Unload.
const AssetBundle::IndexEntry* AssetBundle::Find(std::string_view name, std::string_view type) const {
    auto it = byLowerName_.find(LowerAscii(name));
    if (it == byLowerName_.end()) return nullptr;
    for (size_t i : it->second)
        if (type.empty() || entries_[i].type == type) return &entries_[i];
    return nullptr;
}

std::optional<Bytes> AssetBundle::ReadEntry(const IndexEntry& e, std::string& error) {
    return ReadZipEntry(archive_, e.zipIndex, error);
}

bool AssetBundle::Contains(std::string_view name, std::string_view type) const {
    // archive_ is null once the bundle is unloaded, and the queries then answer as if it were
    // empty.
    return archive_ && Find(name, type) != nullptr;
}

std::string AssetBundle::GetAssetType(std::string_view name) const {
    const IndexEntry* e = archive_ ? Find(name, {}) : nullptr;
    return e ? e->type : std::string();
}

std::vector<std::string> AssetBundle::GetAllAssetNames(std::string_view type) const {
    std::vector<std::string> names;
    if (!archive_) return names;
    for (const IndexEntry& e : entries_)
        if (type.empty() || e.type == type) names.push_back(e.name);
    return names;
}

// Returns the raw bytes without using a factory or the cache. An unknown name gives nullopt
// silently, while a failed read is also logged.
std::optional<Bytes> AssetBundle::LoadAssetBytes(std::string_view name, std::string_view type) {
    if (!archive_) return std::nullopt;
    const IndexEntry* e = Find(name, type);
    if (!e) return std::nullopt;
    std::string why;
    auto bytes = ReadEntry(*e, why);
    if (!bytes) Log::Error("Cannot read asset \"" + e->name + "\" of bundle " + GetName() + ": " + why);
    return bytes;
}

// Returns nullptr in every failure case; only a name that is not in the bundle goes unlogged.
std::shared_ptr<Asset> AssetBundle::LoadAsset(std::string_view name, std::string_view type) {
    if (!archive_) {
        Log::Warning("Bundle " + GetName() + " is unloaded; cannot load \"" + std::string(name) + "\"");
        return nullptr;
    }
    const IndexEntry* e = Find(name, type);
    if (!e) return nullptr;
    // The entry's position is the cache key, so requests that differ in case, or leave the type
    // out, get the same object.
    size_t slot = size_t(e - entries_.data());
    if (auto it = loaded_.find(slot); it != loaded_.end()) {
        // A cached asset that was destroyed in the meantime is dropped and read again from the
        // archive.
        if (!it->second->IsDestroyed()) return it->second;
        loaded_.erase(it);
    }
    std::string why;
    auto bytes = ReadEntry(*e, why);
    if (!bytes) {
        Log::Error("Cannot read asset \"" + e->name + "\" of bundle " + GetName() + ": " + why);
        return nullptr;
    }
    std::shared_ptr<Asset> asset;
    try {
        auto& factories = Factories();
        auto f = factories.find(e->type);
        // Types without a factory are still loadable and arrive as a RawAsset with their type and
        // bytes.
        if (f != factories.end()) asset = f->second(e->name, std::move(*bytes));
        else asset = std::make_shared<RawAsset>(e->name, e->type, std::move(*bytes));
    } catch (const std::exception& ex) {
        Log::Error("Cannot load the " + e->type + " \"" + e->name + "\" of bundle " + GetName() + ": " + ex.what());
        return nullptr;
    }
    if (!asset) {
        Log::Error("Cannot load the " + e->type + " \"" + e->name + "\" of bundle " + GetName());
        return nullptr;
    }
    // Stored only after success, so a failed load is tried again on the next call.
    loaded_[slot] = asset;
    return asset;
}

void AssetBundle::Unload(bool unloadAllLoadedObjects) {
    // This has to come before the cache is cleared, as loaded_ is the only record of what was
    // handed out. With false, assets still held by callers live on through their own references.
    if (unloadAllLoadedObjects)
        for (auto& [slot, asset] : loaded_) asset->Unload();
    loaded_.clear();
    // The archive is closed before the buffer it may be reading from is released. Swapping with an
    // empty Bytes gives the memory back, which clear() need not do.
    if (archive_) zip_discard(archive_);
    archive_ = nullptr;
    Bytes().swap(memory_);
    entries_.clear();
    byLowerName_.clear();
    auto& open = OpenBundles();
    // Removes this bundle although others may still hold it, and sweeps out expired entries on the
    // way.
    std::erase_if(open, [this](const std::weak_ptr<AssetBundle>& w) {
        auto sp = w.lock();
        return !sp || sp.get() == this;
    });
}

std::vector<std::shared_ptr<AssetBundle>> AssetBundle::GetAllLoadedAssetBundles() {
    std::vector<std::shared_ptr<AssetBundle>> out;
    // The result holds strong references, so the bundles stay alive for as long as the caller
    // keeps the list.
    for (const auto& w : OpenBundles())
        if (auto sp = w.lock(); sp && sp->IsLoaded()) out.push_back(std::move(sp));
    return out;
}

std::shared_ptr<Asset> AssetBundle::FindInLoadedBundles(std::string_view name, std::string_view type) {
    // Works on a copied list, so a factory that opens or unloads bundles cannot disturb the
    // iteration. Bundles are tried in the order they were opened, and a failed load moves on to
    // the next.
    for (auto& b : GetAllLoadedAssetBundles())
        if (b->Contains(name, type))
            if (auto a = b->LoadAsset(name, type)) return a;
    return nullptr;
}

void AssetBundle::SetAssetFactory(const std::string& type, AssetFactory factory) {
    // An empty factory removes the type, whose assets then load as RawAsset. Assets already cached
    // are not affected.
    if (factory) Factories()[type] = std::move(factory);
    else Factories().erase(type);
}

void AssetBundle::ResetAssetFactories() { InstallDefaultFactories(Factories()); }

// ---- writing ----

namespace {

// 2000-01-01 00:00:00 in MS-DOS form, for every entry: the same content gives the same bytes.
constexpr uint16_t kDosDate = ((2000 - 1980) << 9) | (1 << 5) | 1;
constexpr uint16_t kDosTime = 0;

} // namespace

AssetBundleWriter::AssetBundleWriter(std::string bundleName) : bundleName_(std::move(bundleName)) {
    // Tests the member because the parameter has just been moved from.
    if (!IsValidUtf8(bundleName_)) throw HostError("bundle name is not valid UTF-8");
}

void AssetBundleWriter::AddEntry(std::string name, std::string type, Bytes data) {
    if (name.empty()) throw HostError("an asset of bundle \"" + bundleName_ + "\" has an empty name");
    // Entry names reach libzip as C strings, so a NUL inside would cut the name short.
    if (name.find('\0') != std::string::npos || !IsValidUtf8(name))
        throw HostError("asset name of bundle \"" + bundleName_ + "\" is not valid UTF-8 text");
    std::string lower = LowerAscii(name);
    // Applies the duplicate rule of ReadIndex, which would otherwise refuse the finished bundle.
    for (const Pending& p : assets_)
        if (p.type == type && LowerAscii(p.name) == lower)
            throw HostError("bundle \"" + bundleName_ + "\" already has the " + type + " \"" + p.name + "\"");
    // Built before name and type are moved away. The type prefix keeps equal names apart, as in
    // "texture/hero" and "sound/hero".
    std::string entry = type + "/" + name;
    assets_.push_back({std::move(name), std::move(type), std::move(entry), std::move(data)});
}

void AssetBundleWriter::Add(const std::string& name, const std::string& type, Bytes data) {
    if (!BundleFormat::IsAssetType(type))
        throw HostError("unknown asset type \"" + type + "\" for \"" + name + "\" in bundle \"" + bundleName_ + "\"");
    AddEntry(name, type, std::move(data));
}

void AssetBundleWriter::AddText(const std::string& name, const std::string& type, std::string_view text) {
    Add(name, type, Bytes(text.begin(), text.end()));
}

void AssetBundleWriter::AddJson(const std::string& name, const std::string& type, const nlohmann::json& doc) {
    AddText(name, type, doc.dump());
}

// Names are collected in a first pass so that a bundle may depend on one listed after it. Only
// direct self-dependency is refused; a longer cycle such as a to b to a is accepted, and
// GetAllDependencies copes with it.
void AssetBundleWriter::SetManifest(const std::vector<AssetBundleManifest::Entry>& bundles) {
    std::unordered_set<std::string> names;
    for (const auto& b : bundles) {
        if (b.name.empty()) throw HostError("the manifest has a bundle without a name");
        if (!names.insert(b.name).second) throw HostError("the manifest lists the bundle \"" + b.name + "\" twice");
    }
    for (const auto& b : bundles) {
        for (const auto& d : b.dependencies) {
            if (d == b.name) throw HostError("bundle \"" + b.name + "\" depends on itself");
            if (!names.count(d)) throw HostError("bundle \"" + b.name + "\" depends on \"" + d + "\", which the manifest does not list");
        }
    }
    std::string text = AssetBundleManifest(BundleFormat::kManifestName, bundles).ToJson().dump();
    // Goes straight to AddEntry, past the type check in Add. A second call throws, since the
    // manifest's name and type are then already taken.
    AddEntry(BundleFormat::kManifestName, BundleFormat::kManifestType, Bytes(text.begin(), text.end()));
}

// Builds the archive in memory and leaves the writer unchanged, so more assets can be added and
// Write called again.
Bytes AssetBundleWriter::Write() const {
    nlohmann::json list = nlohmann::json::array();
    for (const Pending& p : assets_) list.push_back({{"name", p.name}, {"type", p.type}, {"entry", p.entry}});
    const std::string index = nlohmann::json{{"format", BundleFormat::kFormatName},
                                             {"version", BundleFormat::kVersion},
                                             {"name", bundleName_},
                                             {"assets", std::move(list)}}
                                  .dump();

    zip_error_t ze;
    zip_error_init(&ze);
    // An empty buffer source that libzip fills with the new archive when it is closed.
    zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &ze);
    if (!src) {
        std::string why = zip_error_strerror(&ze);
        zip_error_fini(&ze);
        throw HostError("cannot make a zip buffer: " + why);
    }
    zip_t* za = zip_open_from_source(src, ZIP_TRUNCATE, &ze);
    if (!za) {
        std::string why = zip_error_strerror(&ze);
        zip_error_fini(&ze);
        zip_source_free(src);
        throw HostError("cannot start a zip archive: " + why);
    }
    zip_error_fini(&ze);
    // zip_close gives up the archive's reference to src; the extra one taken here keeps the result
    // readable and must be freed on each path from now on.
    zip_source_keep(src);  // read the result back after zip_close

    auto fail = [&](const std::string& what) {
        // The message is copied before the archive that owns it is discarded. This helper always
        // throws, so its callers need no return after it.
        std::string why = zip_strerror(za);
        zip_discard(za);
        zip_source_free(src);
        throw HostError("cannot write bundle \"" + bundleName_ + "\": " + what + ": " + why);
    };
    auto add = [&](const std::string& entry, const void* data, size_t size) {
        // libzip refers to the data without copying and reads it at zip_close, so index and the
        // pending assets must stay alive until then.
        zip_source_t* s = zip_source_buffer(za, data, size, 0);
        if (!s) fail("entry " + entry);
        zip_int64_t i = zip_file_add(za, entry.c_str(), s, ZIP_FL_ENC_UTF_8);
        if (i < 0) {
            // A source that was not accepted still belongs to this function.
            zip_source_free(s);
            fail("entry " + entry);
        }
        // Entries are stored without compression and with the fixed time stamp.
        if (zip_set_file_compression(za, uint64_t(i), ZIP_CM_STORE, 0) != 0 ||
            zip_file_set_dostime(za, uint64_t(i), kDosTime, kDosDate, 0) != 0)
            fail("entry " + entry);
    };
    add(BundleFormat::kIndexEntry, index.data(), index.size());
    for (const Pending& p : assets_) add(p.entry, p.data.data(), p.data.size());

    if (zip_close(za) != 0) fail("closing");

    Bytes out;
    zip_stat_t st;
    zip_stat_init(&st);
    // Opening comes last in the chain, so if an earlier step fails there is nothing to close.
    bool ok = zip_source_stat(src, &st) == 0 && (st.valid & ZIP_STAT_SIZE) && zip_source_open(src) == 0;
    if (ok) {
        out.resize(size_t(st.size));
        // Anything other than a full read counts as failure.
        ok = zip_source_read(src, out.data(), st.size) == zip_int64_t(st.size);
        zip_source_close(src);
    }
    // Drops the kept reference before the possible throw, so both outcomes release the buffer.
    zip_source_free(src);
    if (!ok) throw HostError("cannot write bundle \"" + bundleName_ + "\": the zip buffer cannot be read back");
    return out;
}

void AssetBundleWriter::WriteToFile(const std::string& path) const {
    // The archive is complete in memory before the disk is touched, so a failure in Write leaves
    // an existing file and the directories alone.
    Bytes bytes = Write();
    std::string parent = Files::Parent(path);
    if (!parent.empty()) Files::CreateDirectories(parent);
    Files::WriteAtomic(path, bytes.data(), bytes.size());
}

} // namespace engine
