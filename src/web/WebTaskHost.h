#pragma once
#include <functional>
#include <string_view>

#include "engine/Component.h"

// Where the web loaders run their frame tasks, and which URLs scripts may fetch.
class WebTaskHost {
public:
    // The component whose node carries the download tasks: the UI manager sets it to itself when
    // it is made, so downloads end with the UI root. Until then (and whenever it returns none) the
    // tasks run on the update library's host node, which survives scene changes.
    static inline std::function<engine::Component*()> Provider;

    // The component to start a task on; never null.
    static engine::Component* Host();

    // True for "http://" and "https://" URLs (scheme in any letter case). Scripts fetch only
    // these: the engine request also reads local files, which is not for script-given addresses.
    static bool IsWebUrl(std::string_view url);
};
