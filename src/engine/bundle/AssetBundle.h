#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/Asset.h"
#include "engine/Files.h"

struct zip;

namespace engine {

// Container format of a bundle
// ----------------------------
// A bundle is a zip archive. Its entry "__index.json" lists the assets:
//   {"format": "lobby-bundle", "version": 1, "name": "assets/ui/main.package",
//    "assets": [{"name": "login", "type": "gameobject", "entry": "gameobject/login"}, ...]}
// and every asset's data lies in the entry named by "entry". The writer stores entries
// uncompressed; the reader accepts any entry libzip can read. Asset types are the loader's type
// names — "texture", "gameobject", "sound", "textasset", "asset", "scene" — plus "manifest" for the
// object "AssetBundleManifest" of the manifest bundle. Asset names are matched ignoring ASCII
// letter case ("Login" finds "login").
namespace BundleFormat {
inline constexpr const char* kIndexEntry = "__index.json";
inline constexpr const char* kFormatName = "lobby-bundle";
inline constexpr int kVersion = 1;
inline constexpr const char* kManifestName = "AssetBundleManifest";
inline constexpr const char* kManifestType = "manifest";
// The asset types a content build may write (kManifestType is written only by SetManifest).
bool IsAssetType(std::string_view type);
} // namespace BundleFormat

// The manifest object: every bundle of the content and what each depends on.
//   {"bundles": [{"name": "assets/ui/main.package", "dependencies": ["assets/common.package"]}]}
class AssetBundleManifest : public Asset {
public:
    struct Entry {
        std::string name;
        std::vector<std::string> dependencies;  // direct dependencies
    };
    AssetBundleManifest(std::string name, std::vector<Entry> bundles);
    const char* TypeName() const override { return "AssetBundleManifest"; }

    // Every bundle name, in manifest order.
    std::vector<std::string> GetAllAssetBundles() const;
    // Direct dependencies of `bundle` (empty for a bundle the manifest does not list).
    std::vector<std::string> GetDirectDependencies(const std::string& bundle) const;
    // Direct and indirect dependencies of `bundle`, each once, deepest first, never `bundle`
    // itself (dependency cycles end where they close).
    std::vector<std::string> GetAllDependencies(const std::string& bundle) const;
    const std::vector<Entry>& Entries() const { return bundles_; }

    nlohmann::json ToJson() const;
    // Throws HostError when `doc` does not have the manifest's shape.
    static std::vector<Entry> EntriesFromJson(const nlohmann::json& doc);

private:
    std::vector<Entry> bundles_;
    std::unordered_map<std::string, size_t> byName_;
};

// An open bundle. Open it with LoadFromFile / LoadFromMemory; both give nullptr for anything that
// is not a readable bundle (not a zip, a zip without an index, a damaged index or entry) and log
// an error saying which. Main thread only.
class AssetBundle : public Object {
public:
    // Makes an asset from an entry's bytes; returns nullptr (or throws) when the bytes are unfit.
    using AssetFactory = std::function<std::shared_ptr<Asset>(const std::string& name, Bytes bytes)>;

    static std::shared_ptr<AssetBundle> LoadFromFile(const std::string& path, std::string* error = nullptr);
    static std::shared_ptr<AssetBundle> LoadFromMemory(Bytes bytes, std::string* error = nullptr);

    ~AssetBundle() override;
    const char* TypeName() const override { return "AssetBundle"; }

    // The bundle name written into its index (empty when the build gave none).
    const std::string& BundleName() const { return bundleName_; }
    bool IsLoaded() const { return archive_ != nullptr; }

    // Whether the bundle holds an asset of that name (of that type, unless `type` is empty).
    bool Contains(std::string_view name, std::string_view type = {}) const;
    // The asset, made by the factory of its type and cached: loading it again gives the same
    // object until Unload. Without a type the first asset of that name in index order is taken.
    // nullptr when there is none, the bundle is unloaded, or its data cannot be read (logged).
    std::shared_ptr<Asset> LoadAsset(std::string_view name, std::string_view type = {});
    template <class T>
    std::shared_ptr<T> LoadAsset(std::string_view name, std::string_view type = {}) {
        return std::dynamic_pointer_cast<T>(LoadAsset(name, type));
    }
    // The raw bytes of an asset's entry, or nullopt.
    std::optional<Bytes> LoadAssetBytes(std::string_view name, std::string_view type = {});
    // Asset names in index order (only those of `type`, unless it is empty).
    std::vector<std::string> GetAllAssetNames(std::string_view type = {}) const;
    // The type of the first asset of that name, or "".
    std::string GetAssetType(std::string_view name) const;

    // Closes the archive. Assets already loaded live on with whoever holds them, unless
    // `unloadAllLoadedObjects` is set: then they are unloaded too (handles read as none).
    void Unload(bool unloadAllLoadedObjects = false);

    // Every bundle currently open, in opening order.
    static std::vector<std::shared_ptr<AssetBundle>> GetAllLoadedAssetBundles();
    // The first asset of that name (and type) in any open bundle, or nullptr; for loading a scene
    // or template by name once its bundle is open.
    static std::shared_ptr<Asset> FindInLoadedBundles(std::string_view name, std::string_view type = {});

    // Replaces how assets of one type are made. Defaults: "textasset" TextAsset, "gameobject"
    // NodeTemplate (JSON), "scene" SceneAsset (JSON), "manifest" AssetBundleManifest, every
    // other type RawAsset (its bytes, kind = type).
    static void SetAssetFactory(const std::string& type, AssetFactory factory);
    static void ResetAssetFactories();

    struct IndexEntry {
        std::string name;
        std::string type;
        std::string entry;
        uint64_t zipIndex = 0;
    };

private:
    struct Token {};

public:
    AssetBundle(Token, std::string label);  // made by LoadFromFile / LoadFromMemory only

private:
    static std::shared_ptr<AssetBundle> Open(std::string label, Bytes memory, const std::string* path,
                                             std::string* error);
    bool ReadIndex(std::string& error);
    const IndexEntry* Find(std::string_view name, std::string_view type) const;
    std::optional<Bytes> ReadEntry(const IndexEntry& e, std::string& error);

    zip* archive_ = nullptr;
    Bytes memory_;  // the archive's bytes when opened from memory
    std::string bundleName_;
    std::vector<IndexEntry> entries_;
    std::unordered_map<std::string, std::vector<size_t>> byLowerName_;
    std::unordered_map<size_t, std::shared_ptr<Asset>> loaded_;
};

// Writes bundles: used by the content build and by tests.
//   AssetBundleWriter w("assets/ui/main.package");
//   w.AddText("login", "gameobject", R"({"name":"Login"})");
//   w.WriteToFile(dir + "/assets/ui/main.package");
// Entries are stored uncompressed with a fixed time stamp, so the same content always gives the
// same bytes (and the same digest). Errors throw HostError.
class AssetBundleWriter {
public:
    explicit AssetBundleWriter(std::string bundleName = {});

    // Adds an asset. Throws on an empty name, a name that is not UTF-8 or holds a NUL, an unknown
    // type, or a name already used for that type (letter case ignored).
    void Add(const std::string& name, const std::string& type, Bytes data);
    void AddText(const std::string& name, const std::string& type, std::string_view text);
    void AddJson(const std::string& name, const std::string& type, const nlohmann::json& doc);
    // Makes this the manifest bundle: adds the object "AssetBundleManifest". Throws on duplicate
    // bundle names, a bundle depending on itself, or a dependency the manifest does not list.
    void SetManifest(const std::vector<AssetBundleManifest::Entry>& bundles);

    size_t AssetCount() const { return assets_.size(); }
    Bytes Write() const;
    // Written atomically (temporary file beside it, then renamed); parent folders are created.
    void WriteToFile(const std::string& path) const;

private:
    struct Pending {
        std::string name, type, entry;
        Bytes data;
    };
    void AddEntry(std::string name, std::string type, Bytes data);
    std::string bundleName_;
    std::vector<Pending> assets_;
};

} // namespace engine
