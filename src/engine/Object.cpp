/*
 * Gives each object an id from one atomic counter that starts at 1.
 */
#include "engine/Object.h"

#include <atomic>

namespace engine {
namespace {
std::atomic<uint64_t> gNextId{1};
}
Object::Object() : id_(gNextId++) {}
Object::Object(std::string name) : name_(std::move(name)), id_(gNextId++) {}
Object::~Object() = default;
} // namespace engine
