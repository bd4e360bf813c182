// The UI renderer interface. Once a renderer is installed, every frame (after components
// updated) the engine collects what the active UI shows, as a draw list, and hands it to
// the renderer: one item per image, text and button on objects active in the hierarchy,
// in every loaded scene in load order (the keep-across-scenes scene last), depth first,
// parents before children. Items carry the object's path and screen rectangle.
//
//   engine::Renderer::Install(std::make_shared<engine::HeadlessRenderer>());
//
// Thread affinity: main thread only. `Draw` runs on the main thread, once per frame, from
// the frame loop; the installation lasts until `Install(nullptr)` or `FrameLoop::Reset`.
// A renderer that throws is logged to the engine's exception log; the frame goes on.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/math/Vector.h"
#include "platform/engine/objects/Object.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/Text.h"

namespace engine {

class Button;
class Material;
class Sprite;

/// One element of a frame's draw list: an image, a text or a button, with what a renderer
/// needs to show it. Fields that do not apply to the item's kind keep their defaults.
struct DrawItem {
    /// Which component the item comes from.
    enum class Kind { Image, Text, Button };
    Kind kind = Kind::Image;  ///< Says which of the fields below apply.
    /// Names from the scene root to the object, joined by "/".
    std::string path;
    Rect rect;    ///< Where it sits on the screen, in pixels, from the top left.
    Color color;  ///< Image: its tint, or the fill of a plain rectangle. Text: its colour. Button: Color{}.
    /// Image: the sprite's name ("" without one) and the sprite itself (null: a plain
    /// rectangle of `color`), whether it is filled, the fill and its direction, and the
    /// material (null without one).
    std::string sprite;
    std::shared_ptr<const Sprite> spriteAsset;                     ///< Null: a plain rectangle of `color`.
    bool filled = false;                                           ///< Whether only `fillAmount` of it shows.
    float fillAmount = 1.0f;                                       ///< The part shown when filled, 0 to 1.
    Image::FillMethod fillMethod = Image::FillMethod::Horizontal;  ///< The fill's direction.
    std::shared_ptr<Material> material;                            ///< Null without one.
    /// Text: the text. Button: its label (the first text element on it or below it).
    std::string text;
    /// Text: size in pixels, placement in the rectangle, line breaking.
    int fontSize = 14;
    Text::Alignment alignment = Text::Alignment::UpperLeft;  ///< Placement in `rect`.
    bool wrap = true;  ///< Whether long lines break at the rectangle's width.
    /// Button: the button, for input, whether it can be clicked, and whether the cancel
    /// key presses it.
    Weak<Button> button;
    bool interactable = false;  ///< Whether a click on it would run its handlers.
    bool cancel = false;        ///< Whether the cancel key presses it.
};

using DrawList = std::vector<DrawItem>;

class Renderer {
public:
    virtual ~Renderer() = default;
    /// Draws one frame.
    virtual void Draw(const DrawList& frame) = 0;

    /// Makes `renderer` the one drawn every frame (null: none).
    static void Install(std::shared_ptr<Renderer> renderer);
    /// The renderer drawn every frame, or null when none is installed.
    static std::shared_ptr<Renderer> Installed();
    /// The draw list of the current state, as a renderer would receive it.
    static DrawList Collect();
    /// The same into `out`, reusing its items' storage: once the screen stops changing
    /// shape, collecting allocates nothing (the frame loop draws through one such list).
    static void CollectInto(DrawList& out);

private:
    friend class FrameLoop;
    static void DrawFrame();
};

}  // namespace engine
