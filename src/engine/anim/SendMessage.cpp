/*
 * Delivers a message, a method name with one argument, to the components of a node, of its
 * ancestors or of its active subtree. The three public sends all go through SendOne, which tries
 * the handlers registered under the name and then falls back to MessageReceiver. The counts are
 * added up over the nodes and Report runs once at the end, so a broadcast complains when nobody at
 * all took the message, not for each silent node.
 */
#include "engine/anim/SendMessage.h"

#include <map>
#include <memory>
#include <vector>

#include "engine/Component.h"
#include "engine/Log.h"
#include "engine/Node.h"

namespace engine {

std::string MessageArg::str() const {
    if (auto* s = std::get_if<std::string>(&value)) return *s;
    return {};
}

float MessageArg::number() const {
    if (auto* f = std::get_if<float>(&value)) return *f;
    if (auto* i = std::get_if<int>(&value)) return float(*i);
    return 0.f;
}

namespace {
// A local static is built on first use, so Register also works from static initialisers in other
// source files.
std::map<std::string, std::vector<Messages::Handler>>& Handlers() {
    static std::map<std::string, std::vector<Messages::Handler>> h;
    return h;
}

int SendOne(Node& node, const std::string& method, const MessageArg& arg) {
    if (node.IsDestroyed() || !node.activeInHierarchy()) return 0;
    auto comps = node.Components();  // receivers may add or remove components
    auto& handlers = Handlers();
    auto hit = handlers.find(method);
    int received = 0;
    for (auto& c : comps) {
        if (c->IsDestroyed()) continue;
        bool took = false;
        try {
            if (hit != handlers.end()) {
                // Copied because a handler may register another for the same name, which could
                // reallocate the vector during the loop.
                auto list = hit->second;
                for (auto& h : list)
                    if (h(*c, arg)) took = true;
            }
            if (!took)
                if (auto* r = dynamic_cast<MessageReceiver*>(c.get())) took = r->ReceiveMessage(method, arg);
        } catch (const std::exception& e) {
            // A throwing receiver counts as having received the message, so Report doesn't also
            // log a missing receiver.
            took = true;
            Log::Exception(std::string(c->TypeName()) + "." + method + ": " + e.what());
        }
        if (took) ++received;
    }
    return received;
}

void Report(const Node& node, const std::string& method, int received, SendMessageOptions o) {
    if (received == 0 && o == SendMessageOptions::RequireReceiver)
        Log::Error("message \"" + method + "\" to node " + node.GetName() + " has no receiver");
}

void BroadcastInto(Node& node, const std::string& method, const MessageArg& arg, int& received) {
    // SendOne checks this too, but here it also stops the descent into the children.
    if (!node.activeInHierarchy()) return;
    received += SendOne(node, method, arg);
    auto children = node.Children();
    for (auto& ch : children) BroadcastInto(*ch, method, arg, received);
}
} // namespace

void Messages::Register(std::string method, Handler handler) { Handlers()[std::move(method)].push_back(std::move(handler)); }

int Messages::Send(Node& node, const std::string& method, const MessageArg& arg, SendMessageOptions o) {
    int n = SendOne(node, method, arg);
    Report(node, method, n, o);
    return n;
}

int Messages::SendUpwards(Node& node, const std::string& method, const MessageArg& arg, SendMessageOptions o) {
    int n = 0;
    // An inactive node adds 0 and the climb goes on.
    for (Node* x = &node; x; x = x->GetParent()) n += SendOne(*x, method, arg);
    Report(node, method, n, o);
    return n;
}

int Messages::Broadcast(Node& node, const std::string& method, const MessageArg& arg, SendMessageOptions o) {
    int n = 0;
    BroadcastInto(node, method, arg, n);
    Report(node, method, n, o);
    return n;
}

} // namespace engine
