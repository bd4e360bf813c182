/*
 * Connects engine code with native code in both directions. Calls go out through the provider held
 * in a mutex-guarded slot. Messages come in through `SendMessage`, which posts them to the main
 * dispatcher, where `DeliverMessage` offers them to the components of the named object in turn.
 */
#include "platform/engine/native/NativeBridge.h"

#include <mutex>

#include "platform/engine/app/Debug.h"
#include "platform/engine/loop/FrameLoop.h"
#include "platform/engine/native/DesktopNativeProvider.h"
#include "platform/engine/objects/GameObject.h"

namespace engine {
namespace {

struct ProviderSlot {
    std::mutex mutex;
    std::shared_ptr<NativeProvider> provider;
};

ProviderSlot& Slot() {
    static ProviderSlot slot;
    return slot;
}

}  // namespace

nlohmann::json NativeBridge::CallStaticJson(std::string_view className, std::string_view method,
                                            const nlohmann::json& args) {
    // The slot's lock is already released when the provider runs, so a slow call does not block
    // other threads. The returned shared pointer keeps the provider alive even if `SetProvider`
    // replaces it meanwhile.
    return Provider()->CallStatic(std::string(className), std::string(method), args);
}

void NativeBridge::SetProvider(std::shared_ptr<NativeProvider> provider) {
    auto& slot = Slot();
    std::lock_guard lock(slot.mutex);
    slot.provider = std::move(provider);
}

std::shared_ptr<NativeProvider> NativeBridge::Provider() {
    auto& slot = Slot();
    std::lock_guard lock(slot.mutex);
    // Also true after `SetProvider(nullptr)`, so the next use creates a new desktop provider.
    // Checking under the lock stops two threads from creating one each.
    if (!slot.provider)
        slot.provider = std::make_shared<DesktopNativeProvider>();
    return slot.provider;
}

void NativeBridge::SendMessage(std::string objectName, std::string method, std::string payload) {
    FrameLoop::MainDispatcher().Post(
        [objectName = std::move(objectName), method = std::move(method), payload = std::move(payload)] {
            (void)DeliverMessage(objectName, method, payload);
        });
}

bool NativeBridge::DeliverMessage(std::string_view objectName, std::string_view method,
                                  std::string_view payload) {
    GameObject* target = GameObject::Find(objectName);
    if (target == nullptr) {
        Debug::LogWarning("Native message " + std::string(method) + ": no object named \"" +
                          std::string(objectName) + "\"");
        return false;
    }
    const std::string methodText(method);
    const std::string payloadText(payload);
    // Handlers may destroy the object, so `target` must not be used again unless `keep` still
    // holds.
    Weak<GameObject> keep(target);
    for (Component* component : target->Components()) {
        if (!keep)
            break;  // a handler destroyed the object
        if (component->IsDestroyed())
            continue;
        try {
            if (component->OnNativeMessage(methodText, payloadText))
                return true;
        } catch (...) {
            Debug::LogException(std::current_exception());
            // Returning true also stops the message from being offered to the remaining
            // components.
            return true;  // it was the component's message; its error is logged
        }
    }
    Debug::LogWarning("Native message " + methodText + ": no component of \"" + std::string(objectName) +
                      "\" handles it");
    return false;
}

std::string NativeBridge::BadResult(std::string_view className, std::string_view method,
                                    std::string_view what) {
    return "native call " + std::string(className) + "." + std::string(method) +
           ": unexpected result: " + std::string(what);
}

}  // namespace engine
