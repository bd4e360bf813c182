// Named rendering layers: 32 layers, numbered 0 to 31, each with an optional name. The
// built-in names are 0 "Default", 1 "TransparentFX", 2 "Ignore Raycast", 4 "Water" and
// 5 "UI"; a project names the others with `SetLayerName`.
//
//   int ui = engine::LayerMask::NameToLayer("UI");   // 5; -1 for a name no layer has
//
// Thread safety: every member may be called from any thread.
#pragma once

#include <string>
#include <string_view>

namespace engine {

class LayerMask {
public:
    static constexpr int LayerCount = 32;

    /// The layer with that name (exact, case-sensitive), or -1.
    static int NameToLayer(std::string_view name);
    /// The layer's name, "" for an unnamed or out-of-range layer.
    static std::string LayerToName(int layer);
    /// Names (or, with "", unnames) a layer; false for a layer out of range.
    static bool SetLayerName(int layer, std::string name);
    /// The built-in names back, the others cleared.
    static void ResetNames();
};

}  // namespace engine
