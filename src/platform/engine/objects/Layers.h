// Rendering layer names: layer numbers 0 to 31, some of them named. "Default" is 0 and
// "UI" is 1 from the start; the application may name others.
//
//   int ui = engine::Layers::NameToLayer("UI");     // 1; -1 for an unknown name
//
// Thread affinity: every member may be called from any thread.
#pragma once

#include <string>
#include <string_view>

namespace engine {

class Layers {
public:
    static constexpr int Count = 32;  ///< Layer numbers run from 0 to Count - 1.

    /// The number of the layer with that name, or -1.
    static int NameToLayer(std::string_view name);
    /// The name of a layer, "" when it has none or the number is out of range.
    static std::string LayerToName(int layer);
    /// Names (or with "" unnames) a layer; false when the number is out of range.
    static bool SetLayerName(int layer, std::string name);
};

}  // namespace engine
