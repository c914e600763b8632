#pragma once
#include <memory>
#include <string>

#include "engine/render/Texture.h"
#include "engine/web/WebRequest.h"

namespace engine {

// The body of a finished web request as a texture (PNG or JPEG). Null, with the reason in
// `error`, when the request is not done, failed, or its body is not a readable image.
// Header-only: it reads only the request's inline accessors, so the render library does not
// link the web library.
inline std::shared_ptr<Texture2D> TextureFromWebRequest(const WebRequest& request, std::string* error = nullptr) {
    if (!request.IsDone()) {
        if (error) *error = "the request is not done";
        return nullptr;
    }
    if (!request.Error().empty()) {
        if (error) *error = request.Error();
        return nullptr;
    }
    return Texture2D::Decode(request.Bytes(), std::string(), error);
}

} // namespace engine
