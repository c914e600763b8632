#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace Bundle {

// Resource folder and content version of one sub-game; Version <= 0 means unversioned.
struct SubGameData {
    std::string subGameRes;
    int32_t Version = 0;
};

// Texts of the update screen ({0}, {1}, {2} are composite-format placeholders).
struct UpdateMsgData {
    std::string SizeTips = "需要更新{0}M资源，是否更新？";
    std::string NetErrorTips = "网络不通畅，更新文件失败，是否继续？";
    std::string AssetLoadComplete = "资源加载完毕";
    std::string CompareFile = "比对更新文件中";
    std::string Verification = "正在验证资源";
    std::string GetAssetUrl = "正在获取更新资源地址";
    std::string DeCompressTips = "正在解压资源，解压过程不消耗流量({2})";
    std::string DownLoadFileTips = "正在下载补丁:{0}/{1}M";
};

// The app's fixed configuration, built into the app package as a JSON resource whose keys are
// the field names below. Absent keys keep the values of a new record.
struct GameResDataBase {
    int32_t AppGameID = 0;
    std::string OutServerUrl;
    std::string InnerServerUrl;
    std::string AssetResParentPath;
    float DownLoadDataTimeOut = 30.0f;
    bool ActiveEditorBundleLoad = false;
    UpdateMsgData mUpdateMsgData;
    std::vector<int32_t> IncludeGameID;
    std::vector<SubGameData> SubGameGroup;

    // Throws HostError naming the field when a present field has the wrong type.
    static GameResDataBase FromJson(const nlohmann::json& doc);
    nlohmann::json ToJson() const;
};

} // namespace Bundle
