#pragma once
// A content base on a loopback HTTP server: a folder served as static files, with the version
// token, the compressed name map and version file, and "_compress" entries, built from a list.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AssetUpdate/BundleDataConfig.h"
#include "AssetUpdate/BundleXmlDataEditor.h"
#include "AssetUpdate/ZipCompressTool.h"
#include "engine/Files.h"

struct ContentEntry {
    std::string name;
    std::string content;
    std::string md5;           // digest text (any text; only equality matters)
    int64_t declaredSize = -1;  // mFileSize; -1: the content's size
    std::string relativePath;  // default "/" + name + "_compress"
};

class ContentServer {
public:
    explicit ContentServer(std::string root) : root_(std::move(root)) {
        engine::Files::CreateDirectories(root_);
        srv_.set_keep_alive_max_count(1);
        srv_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
            {
                // Counted on arrival, so a request is never counted after a reset that followed it.
                std::lock_guard lock(mutex_);
                requests_[req.path]++;
            }
            if (int d = delayMs_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(d));
            std::lock_guard lock(mutex_);
            if (auto it = failures_.find(req.path); it != failures_.end() && it->second != 0) {
                res.status = it->second;
                return httplib::Server::HandlerResponse::Handled;
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });
        srv_.set_mount_point("/", root_);
        port_ = srv_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { srv_.listen_after_bind(); });
        while (!srv_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~ContentServer() {
        srv_.stop();
        thread_.join();
    }
    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

    // Writes a content base under `folder` (relative to the served root): token, name map,
    // version file and the entries' compressed files.
    static std::vector<Bundle::BundleDataConfig> WriteBase(const std::string& dir, const std::string& token,
                                                           const std::vector<ContentEntry>& entries) {
        engine::Files::CreateDirectories(dir);
        engine::Files::WriteText(dir + "/VersionMd5File.txt", token);
        std::vector<Bundle::BundleDataConfig> configs;
        for (auto& e : entries) {
            Bundle::BundleDataConfig c;
            c.mDataName = e.name;
            c.RelativePath = e.relativePath.empty() ? "/" + e.name + "_compress" : e.relativePath;
            c.mMD5 = e.md5;
            c.mFileSize = e.declaredSize >= 0 ? e.declaredSize : int64_t(e.content.size());
            configs.push_back(c);
            if (c.RelativePath.find("..") != std::string::npos) continue;
            std::string file = dir + c.RelativePath;
            engine::Files::CreateDirectories(engine::Files::Parent(file));
            auto packed = Bundle::ZipCompressTool::CompressBytesLZMA(engine::Bytes(e.content.begin(), e.content.end()));
            engine::Files::WriteBytes(file, packed);
        }
        std::string plainVersion = dir + "/VersionConfig.plain";
        engine::Files::Delete(plainVersion);
        Bundle::BundleXmlDataEditor::SaveDataGroupToXml(configs, plainVersion);
        Bundle::ZipCompressTool::CompressFileLZMA(plainVersion, dir + "/VersionConfig.Cfg_Compress");
        engine::Files::Delete(plainVersion);
        std::string plainNames = dir + "/BundlePathFile.plain";
        engine::Files::WriteText(plainNames, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Root>\n</Root>");
        Bundle::ZipCompressTool::CompressFileLZMA(plainNames, dir + "/BundlePathFile.cfg_Compress");
        engine::Files::Delete(plainNames);
        return configs;
    }

    int Requests(const std::string& path) {
        std::lock_guard lock(mutex_);
        return requests_[path];
    }
    int RequestsContaining(const std::string& fragment) {
        std::lock_guard lock(mutex_);
        int n = 0;
        for (auto& [p, c] : requests_)
            if (p.find(fragment) != std::string::npos) n += c;
        return n;
    }
    void ResetCounts() {
        std::lock_guard lock(mutex_);
        requests_.clear();
    }
    // Answers `path` with `status` (0 restores the file).
    void Fail(const std::string& path, int status) {
        std::lock_guard lock(mutex_);
        failures_[path] = status;
    }
    const std::string& Root() const { return root_; }
    // Every answer waits this long first (a slow network).
    void SetDelayMs(int ms) { delayMs_ = ms; }

private:
    std::string root_;
    httplib::Server srv_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::map<std::string, int> requests_;
    std::map<std::string, int> failures_;
    std::atomic<int> delayMs_{0};
};
