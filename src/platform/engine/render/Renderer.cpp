/*
 * Flattens the loaded scenes into a draw list and hands it to the one installed renderer. Collect
 * starts at each scene's root objects, Visit goes down depth first while it builds the path, and
 * AddItems turns enabled images, texts and buttons into items. Without an installed renderer
 * DrawFrame skips the walk too.
 */
#include "platform/engine/render/Renderer.h"

#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Screen.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/engine/ui/Text.h"

namespace engine {
namespace {

std::shared_ptr<Renderer>& InstalledRenderer() {
    // A function-local static is constructed on first use, so Install works even during another
    // source file's static initialisation.
    static std::shared_ptr<Renderer> renderer;
    return renderer;
}

Rect RectOf(const GameObject* object) {
    if (const auto* rect = object->GetComponent<RectTransform>()) return rect->WorldRect();
    // An object without a RectTransform borrows the one of its nearest ancestor that has it; with
    // none up to the root, it covers the whole screen.
    for (const GameObject* at = object->Parent(); at != nullptr; at = at->Parent()) {
        if (const auto* rect = at->GetComponent<RectTransform>()) return rect->WorldRect();
    }
    return {0, 0, Screen::Width(), Screen::Height()};
}

// The label of a button: the first enabled text on its object or below it.
std::string LabelOf(const GameObject* object) {
    const Text* text = object->GetComponentInChildren<Text>();
    return text != nullptr ? text->GetText() : std::string();
}

void AddItems(const GameObject* object, const std::string& path, DrawList& out) {
    for (Component* component : object->Components()) {
        if (!component->Enabled()) continue;
        DrawItem item;
        item.path = path;
        item.rect = RectOf(object);
        if (const auto* image = dynamic_cast<const Image*>(component)) {
            item.kind = DrawItem::Kind::Image;
            item.color = image->GetColor();
            item.sprite = image->GetSprite() ? image->GetSprite()->Name() : std::string();
            item.filled = image->GetType() == Image::Type::Filled;
            // An unfilled image reports 1, whatever amount its component holds.
            item.fillAmount = item.filled ? image->FillAmount() : 1.0f;
        } else if (const auto* text = dynamic_cast<const Text*>(component)) {
            item.kind = DrawItem::Kind::Text;
            item.color = text->GetColor();
            item.text = text->GetText();
        } else if (auto* button = dynamic_cast<Button*>(component)) {
            item.kind = DrawItem::Kind::Button;
            item.text = LabelOf(object);
            item.button = button;
            item.interactable = button->Interactable();
        } else {
            continue;
        }
        // One object can add several items: an Image and a Button on it share path and rectangle,
        // in component order.
        out.push_back(std::move(item));
    }
}

void Visit(const GameObject* object, const std::string& parentPath, DrawList& out) {
    // Testing the object's own flag is enough, because returning here skips its whole subtree.
    if (!object->ActiveSelf() || object->IsDestroyed()) return;
    // A root "Menu" gives "Menu", and its child "Ok" gives "Menu/Ok".
    const std::string path = parentPath.empty() ? object->Name() : parentPath + "/" + object->Name();
    AddItems(object, path, out);
    for (std::size_t i = 0; i < object->ChildCount(); ++i) Visit(object->GetChild(i), path, out);
}

}  // namespace

void Renderer::Install(std::shared_ptr<Renderer> renderer) { InstalledRenderer() = std::move(renderer); }

std::shared_ptr<Renderer> Renderer::Installed() { return InstalledRenderer(); }

DrawList Renderer::Collect() {
    DrawList out;
    // This is a copy, so the scene appended next does not enter the manager's own list.
    auto scenes = SceneManager::Scenes();
    scenes.push_back(SceneManager::DontDestroyOnLoadScene());
    for (const Scene* scene : scenes) {
        if (!scene->IsLoaded()) continue;
        for (const GameObject* root : scene->GetRootGameObjects()) Visit(root, "", out);
    }
    return out;
}

void Renderer::DrawFrame() {
    // A local reference: a renderer may replace itself while drawing.
    const auto renderer = InstalledRenderer();
    if (renderer) renderer->Draw(Collect());
}

}  // namespace engine
