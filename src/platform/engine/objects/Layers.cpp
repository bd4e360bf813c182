/*
 * Translates between layer numbers and names through one table, whose mutex is held during each
 * read or write.
 */
#include "platform/engine/objects/Layers.h"

#include <array>
#include <mutex>

namespace engine {
namespace {

struct Names {
    std::mutex mutex;
    std::array<std::string, Layers::Count> names{"Default", "UI"};
};

Names& GetNames() {
    static Names names;
    return names;
}

}  // namespace

int Layers::NameToLayer(std::string_view name) {
    // Unnamed layers hold empty strings, so without this check an empty name would match the first
    // of them, layer 2 at the start.
    if (name.empty())
        return -1;
    auto& n = GetNames();
    std::lock_guard lock(n.mutex);
    for (int i = 0; i < Count; ++i) {
        if (n.names[i] == name)
            return i;
    }
    return -1;
}

std::string Layers::LayerToName(int layer) {
    if (layer < 0 || layer >= Count)
        return {};
    auto& n = GetNames();
    std::lock_guard lock(n.mutex);
    // The returned copy is made before the lock is released.
    return n.names[layer];
}

bool Layers::SetLayerName(int layer, std::string name) {
    if (layer < 0 || layer >= Count)
        return false;
    auto& n = GetNames();
    std::lock_guard lock(n.mutex);
    n.names[layer] = std::move(name);
    return true;
}

}  // namespace engine
