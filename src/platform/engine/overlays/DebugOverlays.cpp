/*
 * Registers the engine's component factories during static initialization and, on request, builds
 * the overlays from their templates. Registration has to come first, because templates refer to
 * their components by name. Each object made is passed to `DontDestroyOnLoad` before it is
 * returned.
 */
#include "platform/engine/overlays/DebugOverlays.h"

#include "platform/engine/app/Debug.h"
#include "platform/engine/objects/ComponentRegistry.h"
#include "platform/engine/objects/GameObject.h"
#include "platform/engine/overlays/DebugConsole.h"
#include "platform/engine/overlays/FpsCounter.h"
#include "platform/engine/resources/ObjectTemplate.h"
#include "platform/engine/resources/Resources.h"
#include "platform/engine/scenes/Scene.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/engine/ui/Text.h"

namespace engine {

std::vector<GameObject*> DebugOverlays::Show() {
    std::vector<GameObject*> made;
    for (const char* path : {DebugConsole::TemplatePath, FpsCounter::TemplatePath}) {
        auto overlay = Resources::Load<ObjectTemplate>(path);
        if (!overlay) {
            // One missing template does not stop the other, so the result holds zero, one or two
            // objects and a position in it does not tell which overlay it is.
            Debug::LogWarning(std::string("Debug overlay template not found: ") + path);
            continue;
        }
        GameObject* object = overlay->Instantiate();
        SceneManager::DontDestroyOnLoad(object);
        made.push_back(object);
    }
    return made;
}

// Registering replaces an existing entry, so a repeated call leaves the same six names and
// restores the built-in factories.
void DebugOverlays::RegisterComponents() {
    ComponentRegistry::Register<RectTransform>("RectTransform");
    ComponentRegistry::Register<Image>("Image");
    ComponentRegistry::Register<Text>("Text");
    ComponentRegistry::Register<Button>("Button");
    ComponentRegistry::Register<DebugConsole>("DebugConsole");
    ComponentRegistry::Register<FpsCounter>("FpsCounter");
}

namespace {
// The engine's own component types are known as soon as the library is loaded.
[[maybe_unused]] const bool registered = (DebugOverlays::RegisterComponents(), true);
}  // namespace

}  // namespace engine
