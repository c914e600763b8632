/*
 * Picks the component that download tasks run on, and tests a URL's scheme without regard to
 * letter case.
 */
#include "web/WebTaskHost.h"

#include <cctype>

#include "core/InstanceManager.h"

engine::Component* WebTaskHost::Host() {
    if (Provider)
        if (engine::Component* c = Provider()) return c;
    return Bundle::MonoInstance::Instance();
}

bool WebTaskHost::IsWebUrl(std::string_view url) {
    auto startsWith = [&](std::string_view scheme) {
        if (url.size() <= scheme.size()) return false;
        for (size_t i = 0; i < scheme.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
        return true;
    };
    return startsWith("http://") || startsWith("https://");
}
