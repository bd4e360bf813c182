/*
 * Turns the enabled images, texts and buttons of the loaded scenes into a flat draw list and
 * passes it to the installed renderer. DrawFrame drives this through CollectInto, which sends each
 * root object to a Collector; that walks down the tree, tracking the path and filling one item per
 * component. The renderer, the path buffer and the frame list are function statics without
 * locking, which is why everything must stay on one thread.
 */
#include "platform/engine/render/Renderer.h"

#include "platform/engine/app/Screen.h"
#include "platform/engine/objects/GameObject.h"
#include "platform/engine/scenes/Scene.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/engine/ui/Text.h"

namespace engine {
namespace {

// The static is built on first use, so installing works even during static initialisation.
// Returning a reference lets Install replace the pointer in place.
std::shared_ptr<Renderer>& InstalledRenderer() {
    static std::shared_ptr<Renderer> renderer;
    return renderer;
}

// Falls back to the nearest ancestor with a RectTransform, then to the whole screen. A text on a
// bare object inside a 200 by 50 panel thus gets the panel's rectangle.
Rect RectOf(const GameObject* object) {
    if (const auto* rect = object->GetComponent<RectTransform>())
        return rect->WorldRect();
    for (const GameObject* at = object->Parent(); at != nullptr; at = at->Parent()) {
        if (const auto* rect = at->GetComponent<RectTransform>())
            return rect->WorldRect();
    }
    return {0, 0, Screen::Width(), Screen::Height()};
}

// Items are written over the list's existing ones from `count` on, so that their strings
// keep their storage from frame to frame.
struct Collector {
    DrawList& out;
    std::string& path;
    std::size_t count = 0;

    // The returned reference holds only until the following call, because growing the vector can
    // move its items. AddItems therefore completes one item before asking for another.
    DrawItem& Next() {
        if (count == out.size())
            out.emplace_back();
        DrawItem& item = out[count++];
        // Kind, rect and color are not reset here because each branch of AddItems sets them. Any
        // other field added to DrawItem needs a reset here, or a reused slot would show last
        // frame's value.
        item.path.assign(path);
        item.sprite.clear();
        item.spriteAsset.reset();
        item.filled = false;
        item.fillAmount = 1.0f;
        item.fillMethod = Image::FillMethod::Horizontal;
        item.material.reset();
        item.text.clear();
        item.fontSize = 14;
        item.alignment = Text::Alignment::UpperLeft;
        item.wrap = true;
        item.button.Reset();
        item.interactable = false;
        item.cancel = false;
        return item;
    }

    void AddItems(const GameObject* object) {
        for (std::size_t i = 0; i < object->ComponentCount(); ++i) {
            Component* component = object->ComponentAt(i);
            if (component->IsDestroyed() || !component->Enabled())
                continue;
            if (const auto* image = dynamic_cast<const Image*>(component)) {
                DrawItem& item = Next();
                item.kind = DrawItem::Kind::Image;
                item.rect = RectOf(object);
                item.color = image->GetColor();
                item.spriteAsset = image->GetSprite();
                if (item.spriteAsset)
                    item.sprite.assign(item.spriteAsset->Name());
                item.filled = image->GetType() == Image::Type::Filled;
                // An image that is not filled reports 1, even if its own fill amount is 0.3.
                item.fillAmount = item.filled ? image->FillAmount() : 1.0f;
                item.fillMethod = image->GetFillMethod();
                item.material = image->GetMaterial();
            } else if (const auto* text = dynamic_cast<const Text*>(component)) {
                DrawItem& item = Next();
                item.kind = DrawItem::Kind::Text;
                item.rect = RectOf(object);
                item.color = text->GetColor();
                item.text.assign(text->GetText());
                item.fontSize = text->FontSize();
                item.alignment = text->GetAlignment();
                item.wrap = text->Wrap();
            } else if (auto* button = dynamic_cast<Button*>(component)) {
                DrawItem& item = Next();
                item.kind = DrawItem::Kind::Button;
                item.rect = RectOf(object);
                item.color = Color{};
                // The label is copied into the button's item, and an active, enabled label also
                // produces its own text item when the walk reaches it.
                const Text* label = object->GetComponentInChildren<Text>();
                if (label != nullptr)
                    item.text.assign(label->GetText());
                item.button = button;
                item.interactable = button->Interactable();
                item.cancel = button->IsCancel();
            }
        }
    }

    void Visit(const GameObject* object) {
        // Returning here drops the whole subtree, so checking each object's own flag is enough:
        // its ancestors have already passed.
        if (!object->ActiveSelf() || object->IsDestroyed())
            return;
        // The shared path is cut back to this length after the children. Below "Menu" (length 4),
        // a child makes it "Menu/Title", and the resize restores "Menu" for the next sibling.
        const std::size_t parentLength = path.size();
        if (!path.empty())
            path.push_back('/');
        path.append(object->Name());
        AddItems(object);
        for (std::size_t i = 0; i < object->ChildCount(); ++i)
            Visit(object->GetChild(i));
        path.resize(parentLength);
    }
};

}  // namespace

// When called from inside Draw, this takes effect on the next frame, since DrawFrame keeps its own
// reference to the current renderer.
void Renderer::Install(std::shared_ptr<Renderer> renderer) {
    InstalledRenderer() = std::move(renderer);
}

std::shared_ptr<Renderer> Renderer::Installed() {
    return InstalledRenderer();
}

DrawList Renderer::Collect() {
    DrawList out;
    CollectInto(out);
    return out;
}

void Renderer::CollectInto(DrawList& out) {
    // Collecting runs no user code, so one scratch path serves every call.
    static std::string path;
    path.clear();
    Collector collector{out, path};
    const auto visitScene = [&](const Scene* scene) {
        if (!scene->IsLoaded())
            return;
        for (std::size_t i = 0; i < scene->RootCount(); ++i)
            collector.Visit(scene->RootAt(i));
    };
    for (std::size_t i = 0; i < SceneManager::SceneCount(); ++i)
        visitScene(SceneManager::SceneAt(i));
    visitScene(SceneManager::DontDestroyOnLoadScene());
    // Drops items left from a longer frame: with 5 old items and 3 collected now, the last 2 go.
    out.resize(collector.count);
}

void Renderer::DrawFrame() {
    // A local reference: a renderer may replace itself while drawing.
    const auto renderer = InstalledRenderer();
    if (!renderer)
        return;
    // One list for every frame: its items keep their storage. A renderer that draws
    // another frame from inside `Draw` (it should not) gets a list of its own.
    static DrawList frame;
    // Marks that a Draw is still reading the shared list, which a nested call would otherwise
    // overwrite.
    static bool drawing = false;
    if (drawing) {
        renderer->Draw(Collect());
        return;
    }
    drawing = true;
    // Clears the flag even when Draw throws. Without that, each later frame would take the nested
    // branch and build a new list.
    struct Done {
        ~Done() { drawing = false; }
    } done;
    CollectInto(frame);
    renderer->Draw(frame);
}

}  // namespace engine
