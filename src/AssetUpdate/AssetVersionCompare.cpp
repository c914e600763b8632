/*
 * Works out which entries must be fetched by comparing the local version file with the one on the
 * server or in the package. GetRemoteVersionMd5File reads a version token and stops early if it
 * matches the stored one; otherwise it fetches two packed files in turn and hands the second to
 * CompareVersion. That method also removes entries the remote list no longer has, then passes the
 * changed ones to FinishCallBack. A failure that stops the chain goes to OfferRetry, which starts
 * again at the token.
 */
#include "AssetUpdate/AssetVersionCompare.h"

#include <unordered_map>
#include <unordered_set>

#include "AssetUpdate/BundleCommon.h"
#include "AssetUpdate/BundleXmlDataEditor.h"
#include "AssetUpdate/Downloaders.h"
#include "AssetUpdate/ZipCompressTool.h"
#include "engine/Application.h"
#include "engine/HostError.h"
#include "engine/Log.h"

using engine::Application;
namespace Files = engine::Files;

namespace Bundle {

// Removes every occurrence, in folder names too, and is case-sensitive: "/ui/a_compress.ab"
// becomes "/ui/a.ab". The search restarts from the beginning because a removal can join the pieces
// of another tag: "a_comp_compressress" first becomes "a_compress", then "a".
std::string StripCompress(std::string path) {
    static const std::string tag = "_compress";
    for (size_t pos; (pos = path.find(tag)) != std::string::npos;) path.erase(pos, tag.size());
    return path;
}

// Gives the path in the data folder, or nothing if the entry's path is unacceptable. The check
// comes after the stripping because that can change what a path means: "/.._compress/x" turns into
// "/../x". The leading slash is required since the path is appended directly to the folder, and
// "/" alone is refused.
std::optional<std::string> AssetVersionCompare::LocalFileOf(const BundleDataConfig& data, bool stripCompress) {
    std::string rel = stripCompress ? StripCompress(data.RelativePath) : data.RelativePath;
    if (rel.size() < 2 || rel[0] != '/' || !Files::IsPlainRelativePath(rel.substr(1))) return std::nullopt;
    return Application::persistentDataPath + rel;
}

void AssetVersionCompare::BeginCompare(UpdateProgressReporter* parent, bool isGetRemoteUrl, CompareBundleVersionCallBack callBack) {
    mParent = parent;
    IsGetRemoteUrl = isGetRemoteUrl;
    FinishCallBack = std::move(callBack);
    GetRemoteVersionMd5File();
}

// Callers append "/" and the file name themselves.
std::string AssetVersionCompare::BaseUrl() const {
    return IsGetRemoteUrl ? BundleCommon::RemoteUrl() : BundleCommon::TranslationLocalWwwUrl(Application::streamingAssetsPath);
}

void AssetVersionCompare::Report(UpdateAssetMsgType t, const std::string& text, float progress, const std::any& param) {
    if (mParent) mParent->UpdateProgress(t, text, progress, param);
}

// A retry repeats the whole comparison, not just the failed step. It needs no arguments because
// the parent, the source flag and the callback stay in members.
void AssetVersionCompare::OfferRetry() {
    Report(UpdateAssetMsgType::DownLoadAssetFailed, "", 0.f,
           std::any(VoidActionCallBack::Bind(this, &AssetVersionCompare::GetRemoteVersionMd5File)));
}

void AssetVersionCompare::GetRemoteVersionMd5File() {
    const auto& texts = BundleCommon::LoadGameResData().mUpdateMsgData;
    std::string base = BaseUrl();
    // One suffix serves all three URLs of this run.
    std::string rnd = BundleCommon::GetRandomUrl(IsGetRemoteUrl);
    std::string url = base + "/" + BundleCommon::VersionMD5File + rnd;
    std::string verification = texts.Verification;
    DownLoadTextWWWFile(
        url,
        guard_.Wrap([this, url, base, rnd](bool sucess, const std::string& text) {
            const auto& texts = BundleCommon::LoadGameResData().mUpdateMsgData;
            if (!sucess) {
                engine::Log::Info("GetRemoteVersionMd5FileError:" + url);
                OfferRetry();
                return;
            }
            engine::Log::Info("GetRemoteVersionMd5File:" + text);
            RemoteVersionMD5 = text;
            // An empty token or the text "abcd" ends the comparison as if nothing had changed. If
            // there is no local token file, the full comparison runs.
            bool skip = text.empty() || text == "abcd";
            if (!skip) {
                if (auto local = Files::ReadText(BundleCommon::UserVersionMd5FilePath())) {
                    engine::Log::Info("GetLocalMd5File:" + *local);
                    skip = *local == text;
                }
            }
            if (skip) {
                // Counts as success with nothing to fetch. The token is passed along because the
                // downloader stores it even for an empty list.
                if (FinishCallBack) FinishCallBack(true, IsGetRemoteUrl, {}, RemoteVersionMD5);
                return;
            }
            std::string data = Application::persistentDataPath;
            std::string versionTips = texts.Verification;
            // The files are fetched one after the other. The first is optional (false), so the
            // chain goes on without it; the second is required (true), and its failure leads to a
            // retry offer. The path file is stored under its final name, the version list under a
            // temporary one.
            GetRemoteVersion(base + "/BundlePathFile.cfg_Compress" + rnd, data + "/" + BundleCommon::BundlePathFile, false,
                             texts.CompareFile, [this, base, rnd, data, versionTips] {
                                 GetRemoteVersion(base + "/VersionConfig.Cfg_Compress" + rnd, data + "/TempRemoteVersion.Cfg",
                                                  true, versionTips,
                                                  [this, data] { CompareVersion(data + "/TempRemoteVersion.Cfg"); });
                             });
        }),
        guard_.Wrap([this, verification](float p) { Report(UpdateAssetMsgType::DownLoadAsset, verification, p); }));
}

// Fetches a packed file and passes its unpacked bytes to the callback. If the fetch delivers no
// body, the callback gets no bytes and the fetch's own success flag.
void AssetVersionCompare::GetCompressConfigStr(const std::string& url, const std::string& tips, GetCompressConfigCallBack configCallBack) {
    BundleDownLoadDate(
        url,
        [url, configCallBack](bool sucess, const std::optional<engine::Bytes>& body) {
            std::optional<engine::Bytes> unpacked;
            bool ok = sucess;
            if (body) {
                std::string packed = Application::persistentDataPath + "/TempConfigData_Compress";
                std::string plain = Application::persistentDataPath + "/TempConfigData";
                try {
                    Files::WriteBytes(packed, *body);
                    ZipCompressTool::DecompressFileLZMA(packed, plain);
                    unpacked = Files::ReadBytes(plain);
                    if (!unpacked) throw engine::HostError("cannot read " + plain);
                } catch (const std::exception& e) {
                    // A file that does not unpack counts as a failed fetch.
                    engine::Log::Error(std::string("cannot unpack ") + url + ": " + e.what());
                    unpacked.reset();
                    ok = false;
                }
                // Both temporary files are deleted on success and on failure, and before the
                // callback, which may start the next fetch using the same names.
                Files::Delete(packed);
                Files::Delete(plain);
            }
            configCallBack(ok, unpacked);
        },
        guard_.Wrap([this, tips](float p) { Report(UpdateAssetMsgType::DownLoadAsset, tips, p); }));
}

// With isForceUpdate false, a failed fetch still leads to finishCallBack; with true it leads to a
// retry offer. finishCallBack is called unchecked, so it must be set.
void AssetVersionCompare::GetRemoteVersion(const std::string& configUrl, const std::string& tempFilePath, bool isForceUpdate,
                                           const std::string& tips, VoidActionCallBack finishCallBack) {
    GetCompressConfigStr(configUrl, tips, guard_.Wrap([this, configUrl, tempFilePath, isForceUpdate, finishCallBack](
                                              bool sucess, const std::optional<engine::Bytes>& bytes) {
        if (sucess || !isForceUpdate) {
            // The old copy goes first, so a file left from an earlier run cannot be taken for the
            // one just fetched.
            Files::Delete(tempFilePath);
            try {
                if (bytes) Files::WriteAtomic(tempFilePath, bytes->data(), bytes->size());
            } catch (const std::exception& e) {
                engine::Log::Error(e.what());
                OfferRetry();
                return;
            }
            finishCallBack();
            return;
        }
        engine::Log::Error("GetVersionFileError" + configUrl);
        OfferRetry();
    }));
}

// Sorts entries by name into three groups. With A1, B1, C1 locally and A1, B2, D1 remotely, A is
// left alone, B and D go into the result and C is deleted.
void AssetVersionCompare::CompareVersion(const std::string& remoteVersionPath) {
    const auto& texts = BundleCommon::LoadGameResData().mUpdateMsgData;
    Report(UpdateAssetMsgType::DownLoadAsset, texts.CompareFile, 0.f);
    std::vector<BundleDataConfig> local, remote;
    // Both lists are read before anything is deleted, so an unreadable file leaves the installed
    // content untouched.
    try {
        local = BundleXmlDataEditor::LoadAllDataGroup(BundleCommon::UserVersionPath());
        remote = BundleXmlDataEditor::LoadAllDataGroup(remoteVersionPath);
    } catch (const std::exception& e) {
        // A version file that does not parse gets the same offer as one that cannot be fetched.
        engine::Log::Error(std::string("cannot read a version file: ") + e.what());
        OfferRetry();
        return;
    }
    // The index points into local, which must not change size from here on. If a name occurs
    // twice, the later entry is used.
    std::unordered_map<std::string, const BundleDataConfig*> localIndex;
    for (auto& e : local) localIndex[e.mDataName] = &e;
    std::vector<BundleDataConfig> result;
    std::unordered_set<std::string> remoteNames;
    for (auto& r : remote) {
        auto it = localIndex.find(r.mDataName);
        if (it == localIndex.end() || IsNewVersionData(r, *it->second)) result.push_back(r);
        remoteNames.insert(r.mDataName);
    }
    std::vector<const BundleDataConfig*> dropped;
    for (auto& l : local)
        if (!remoteNames.count(l.mDataName)) dropped.push_back(&l);
    std::vector<std::string> removed;
    for (size_t i = 0; i < dropped.size(); ++i) {
        const auto& d = *dropped[i];
        // Installed files lie under the stripped name, so that is the one to delete. If the path
        // is refused no file is touched, but the entry still leaves the version file.
        if (auto file = LocalFileOf(d, true)) {
            if (Files::Exists(*file)) Files::Delete(*file);
        } else {
            engine::Log::Error("refused to delete \"" + d.RelativePath + "\" of " + d.mDataName +
                               ": not a plain path inside the data folder");
        }
        // With four dropped entries this reports 0, 0.25, 0.5 and 0.75. With none the loop does
        // not run, so there is no division by zero.
        Report(UpdateAssetMsgType::DownLoadAsset, texts.CompareFile, float(i) / float(dropped.size()));
        removed.push_back(d.mDataName);
    }
    // Records go after the files. If this step fails, the entries are still listed, and the next
    // comparison drops them again and passes over files already gone.
    try {
        BundleXmlDataEditor::RemoveDataGroupFromXml(removed, BundleCommon::UserVersionPath());
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("cannot update the local version file: ") + e.what());
        OfferRetry();
        return;
    }
    // The changed entries are not recorded here; the downloader does that once each is installed.
    if (FinishCallBack) FinishCallBack(true, IsGetRemoteUrl, result, RemoteVersionMD5);
}

// Only the hashes count, and only whether they differ, so the argument order does not matter;
// CompareVersion passes the remote entry first.
bool AssetVersionCompare::IsNewVersionData(const BundleDataConfig& localData, const BundleDataConfig& remoteData) {
    return localData.mMD5 != remoteData.mMD5;
}

// Only the name of config is used. An entry found only in the remote group is new, one in both is
// new if the hashes differ, and one missing from the remote group is not.
bool AssetVersionCompare::IsNewConfig(const BundleDataConfig& config, const std::map<std::string, BundleDataConfig>& localGroup,
                                      const std::map<std::string, BundleDataConfig>& remoteGroup) {
    auto l = localGroup.find(config.mDataName);
    auto r = remoteGroup.find(config.mDataName);
    if (l == localGroup.end() && r != remoteGroup.end()) return true;
    if (l != localGroup.end() && r != remoteGroup.end()) return IsNewVersionData(l->second, r->second);
    return false;
}

bool AssetVersionCompare::IsInLocalPath(const BundleDataConfig& data) {
    auto file = LocalFileOf(data, false);
    return file && Files::Exists(*file);
}

// Gathers config and everything it depends on, depth first, each name once. If A needs B and C, B
// needs C, and C needs A, the group becomes A, B, C, and the repeated visits return at once. An
// unknown name stops the search with false and leaves the group partly filled, so callers should
// use it only after true.
bool AssetVersionCompare::GetAllDependsData(const BundleDataConfig& config, std::vector<BundleDataConfig>& dependGroup,
                                            const std::map<std::string, BundleDataConfig>& AllBundleDicGroup) {
    for (auto& g : dependGroup)
        if (g.mDataName == config.mDataName) return true;  // already gathered (also ends cycles)
    dependGroup.push_back(config);
    for (auto& name : config.mDependDataGroup) {
        auto it = AllBundleDicGroup.find(name);
        if (it == AllBundleDicGroup.end()) {
            engine::Log::Error("找不到Bundle资源：" + name + ",引用对象:" + config.mDataName);
            return false;
        }
        if (!GetAllDependsData(it->second, dependGroup, AllBundleDicGroup)) return false;
    }
    return true;
}

} // namespace Bundle
