#pragma once
#include <functional>
#include <string>
#include <variant>

#include "engine/Object.h"

namespace engine {

class Component;
class Node;

// Calling a method by name on the components of a node (animation events, content that names a
// method to call). Two ways for a component to receive one:
//  - its class registers named methods:
//        Messages::Register<BasePanel>("OnAnimationFinish", &BasePanel::OnAnimationFinish);
//    (a method without arguments, or one taking the MessageArg);
//  - it derives from MessageReceiver and answers ReceiveMessage (script-table components do,
//    looking the name up in their script).
// Every component of the node is offered the message, enabled or not (as long as the node is
// active). A receiver that throws is logged; the others still get the message.
struct MessageArg {
    std::variant<std::monostate, std::string, float, int, Ref<Object>> value;
    MessageArg() = default;
    MessageArg(std::string s) : value(std::move(s)) {}
    MessageArg(const char* s) : value(std::string(s)) {}
    MessageArg(float f) : value(f) {}
    MessageArg(int i) : value(i) {}
    MessageArg(Ref<Object> o) : value(std::move(o)) {}
    bool empty() const { return std::holds_alternative<std::monostate>(value); }
    // The string, or "" when the argument is not one.
    std::string str() const;
    float number() const;
};

class MessageReceiver {
public:
    virtual ~MessageReceiver() = default;
    // Handles `method` if the component has it; returns whether it did.
    virtual bool ReceiveMessage(const std::string& method, const MessageArg& arg) = 0;
};

enum class SendMessageOptions { RequireReceiver = 0, DontRequireReceiver = 1 };

class Messages {
public:
    // A handler for `method` on components for which `handler` returns true (it has taken it).
    using Handler = std::function<bool(Component&, const MessageArg&)>;
    static void Register(std::string method, Handler handler);

    template <class T>
    static void Register(std::string method, void (T::*fn)()) {
        Register(std::move(method), [fn](Component& c, const MessageArg&) {
            auto* t = dynamic_cast<T*>(&c);
            if (!t) return false;
            (t->*fn)();
            return true;
        });
    }
    template <class T>
    static void Register(std::string method, void (T::*fn)(const MessageArg&)) {
        Register(std::move(method), [fn](Component& c, const MessageArg& a) {
            auto* t = dynamic_cast<T*>(&c);
            if (!t) return false;
            (t->*fn)(a);
            return true;
        });
    }

    // Calls `method` on every component of `node`; returns how many received it. With
    // RequireReceiver, a message nobody took is logged as an error.
    static int Send(Node& node, const std::string& method, const MessageArg& arg = {},
                    SendMessageOptions options = SendMessageOptions::RequireReceiver);
    // The same on the node and then on each of its ancestors.
    static int SendUpwards(Node& node, const std::string& method, const MessageArg& arg = {},
                           SendMessageOptions options = SendMessageOptions::RequireReceiver);
    // The same on the node and every active descendant.
    static int Broadcast(Node& node, const std::string& method, const MessageArg& arg = {},
                         SendMessageOptions options = SendMessageOptions::RequireReceiver);
};

} // namespace engine
