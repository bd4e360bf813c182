/*
 * Keeps one table of 32 layer names for the whole process, built on first use and guarded by a
 * mutex. Lookups scan it by name or index it by number, and names are copied out while the lock is
 * held, so no caller keeps a reference into it.
 */
#include "platform/engine/LayerMask.h"

#include <array>
#include <mutex>

namespace engine {

namespace {

using Names = std::array<std::string, LayerMask::LayerCount>;

Names BuiltinNames() {
    Names names;
    names[0] = "Default";
    names[1] = "TransparentFX";
    names[2] = "Ignore Raycast";
    names[4] = "Water";
    names[5] = "UI";
    return names;
}

std::mutex& Lock() {
    static std::mutex lock;
    return lock;
}

Names& Table() {
    static Names names = BuiltinNames();
    return names;
}

}  // namespace

int LayerMask::NameToLayer(std::string_view name) {
    // Unnamed layers hold "", so without this check an empty name would match the first of them,
    // layer 3 in the built-in table.
    if (name.empty()) return -1;
    std::lock_guard lock(Lock());
    const Names& names = Table();
    for (int i = 0; i < LayerCount; ++i) {
        if (names[i] == name) return i;
    }
    return -1;
}

std::string LayerMask::LayerToName(int layer) {
    if (layer < 0 || layer >= LayerCount) return {};
    std::lock_guard lock(Lock());
    return Table()[layer];
}

bool LayerMask::SetLayerName(int layer, std::string name) {
    if (layer < 0 || layer >= LayerCount) return false;
    std::lock_guard lock(Lock());
    Table()[layer] = std::move(name);
    return true;
}

void LayerMask::ResetNames() {
    std::lock_guard lock(Lock());
    Table() = BuiltinNames();
}

}  // namespace engine
