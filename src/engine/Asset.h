#pragma once
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/Files.h"
#include "engine/Object.h"

namespace engine {

// An asset: something loaded from a bundle or the built-in resources, owned by its cache.
class Asset : public Object {
public:
    using Object::Object;
    const char* TypeName() const override { return "Asset"; }
    // Releases the asset's data (handles to it then read as none).
    void Unload() { MarkDestroyedAsset(); }

protected:
    void MarkDestroyedAsset() { MarkDestroyed(); }
};

// Text or binary data (Lua sources, configuration files).
class TextAsset : public Asset {
public:
    TextAsset(std::string name, Bytes bytes) : Asset(std::move(name)), bytes_(std::move(bytes)) {}
    const char* TypeName() const override { return "TextAsset"; }
    const Bytes& bytes() const { return bytes_; }
    std::string text() const { return std::string(bytes_.begin(), bytes_.end()); }

private:
    Bytes bytes_;
};

// A stored node hierarchy (JSON), instantiated with Instantiate().
//   {"name": "Panel", "active": true, "layer": 5,
//    "components": [{"type": "RectTransform", ...fields}, {"type": "Image", ...}],
//    "children": [ ...nodes ]}
class NodeTemplate : public Asset {
public:
    NodeTemplate(std::string name, nlohmann::json doc) : Asset(std::move(name)), doc_(std::move(doc)) {}
    const char* TypeName() const override { return "NodeTemplate"; }
    const nlohmann::json& doc() const { return doc_; }

private:
    nlohmann::json doc_;
};

// A scene document: {"name": "Login", "roots": [ ...nodes ]}.
class SceneAsset : public Asset {
public:
    SceneAsset(std::string name, nlohmann::json doc) : Asset(std::move(name)), doc_(std::move(doc)) {}
    const char* TypeName() const override { return "SceneAsset"; }
    const nlohmann::json& doc() const { return doc_; }

private:
    nlohmann::json doc_;
};

// Data of a type the host keeps as bytes (sounds before decoding, unknown kinds).
class RawAsset : public Asset {
public:
    RawAsset(std::string name, std::string kind, Bytes bytes)
        : Asset(std::move(name)), kind_(std::move(kind)), bytes_(std::move(bytes)) {}
    const char* TypeName() const override { return "RawAsset"; }
    const std::string& kind() const { return kind_; }
    const Bytes& bytes() const { return bytes_; }

private:
    std::string kind_;
    Bytes bytes_;
};

} // namespace engine
