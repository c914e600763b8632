/*
 * Translates the resource record between its struct and JSON, field by field under fixed keys.
 * FromJson starts from a default record and lets Read overwrite what the document supplies, so a
 * document with gaps still gives a full record. ToJson writes the same keys, so a new field has to
 * be added to both.
 */
#include "AssetUpdate/GameResDataBase.h"

#include <nlohmann/json.hpp>

#include "engine/HostError.h"

namespace Bundle {
namespace {
// A null value counts as absent: "DownLoadDataTimeOut": null leaves 30. The target is assigned
// only after the conversion succeeds. Numbers of another kind do not throw, since nlohmann casts
// them: 12.7 read into an int32_t gives 12.
template <class T>
void Read(const nlohmann::json& doc, const char* key, T& out) {
    auto it = doc.find(key);
    if (it == doc.end() || it->is_null()) return;
    try {
        out = it->get<T>();
    } catch (const std::exception& e) {
        throw engine::HostError(std::string("resource record field \"") + key + "\" has the wrong type: " + e.what());
    }
}
} // namespace

GameResDataBase GameResDataBase::FromJson(const nlohmann::json& doc) {
    if (!doc.is_object()) throw engine::HostError("the resource record must be a JSON object");
    GameResDataBase r;
    Read(doc, "AppGameID", r.AppGameID);
    Read(doc, "OutServerUrl", r.OutServerUrl);
    Read(doc, "InnerServerUrl", r.InnerServerUrl);
    Read(doc, "AssetResParentPath", r.AssetResParentPath);
    Read(doc, "DownLoadDataTimeOut", r.DownLoadDataTimeOut);
    Read(doc, "ActiveEditorBundleLoad", r.ActiveEditorBundleLoad);
    // If this value is not an object it is skipped and the default texts stay, whereas a wrong
    // type in a single text throws.
    if (auto it = doc.find("mUpdateMsgData"); it != doc.end() && it->is_object()) {
        auto& m = *it;
        auto& u = r.mUpdateMsgData;
        Read(m, "SizeTips", u.SizeTips);
        Read(m, "NetErrorTips", u.NetErrorTips);
        Read(m, "AssetLoadComplete", u.AssetLoadComplete);
        Read(m, "CompareFile", u.CompareFile);
        Read(m, "Verification", u.Verification);
        Read(m, "GetAssetUrl", u.GetAssetUrl);
        Read(m, "DeCompressTips", u.DeCompressTips);
        Read(m, "DownLoadFileTips", u.DownLoadFileTips);
    }
    // The list is converted as a whole, so one element of the wrong type throws and no partial
    // list is stored.
    Read(doc, "IncludeGameID", r.IncludeGameID);
    if (auto it = doc.find("SubGameGroup"); it != doc.end() && it->is_array()) {
        // Each element adds an entry. find on a non-object gives end(), so the array [5] yields
        // one entry with the defaults, an empty subGameRes and Version 0.
        for (auto& g : *it) {
            SubGameData d;
            Read(g, "subGameRes", d.subGameRes);
            Read(g, "Version", d.Version);
            r.SubGameGroup.push_back(std::move(d));
        }
    }
    return r;
}

nlohmann::json GameResDataBase::ToJson() const {
    nlohmann::json j;
    j["AppGameID"] = AppGameID;
    j["OutServerUrl"] = OutServerUrl;
    j["InnerServerUrl"] = InnerServerUrl;
    j["AssetResParentPath"] = AssetResParentPath;
    j["DownLoadDataTimeOut"] = DownLoadDataTimeOut;
    j["ActiveEditorBundleLoad"] = ActiveEditorBundleLoad;
    auto& u = mUpdateMsgData;
    // nlohmann builds an object from a brace list whose items are all pairs that start with a
    // string.
    j["mUpdateMsgData"] = {{"SizeTips", u.SizeTips},           {"NetErrorTips", u.NetErrorTips},
                           {"AssetLoadComplete", u.AssetLoadComplete}, {"CompareFile", u.CompareFile},
                           {"Verification", u.Verification},   {"GetAssetUrl", u.GetAssetUrl},
                           {"DeCompressTips", u.DeCompressTips}, {"DownLoadFileTips", u.DownLoadFileTips}};
    j["IncludeGameID"] = IncludeGameID;
    // Created as an array up front so that an empty SubGameGroup is written as [] and not as null.
    auto groups = nlohmann::json::array();
    for (auto& g : SubGameGroup) groups.push_back({{"subGameRes", g.subGameRes}, {"Version", g.Version}});
    j["SubGameGroup"] = groups;
    return j;
}

} // namespace Bundle
