// The native-code bridge: static calls by class and method name, answered by the installed
// `NativeProvider`, and native messages delivered to a named scene object.
//
//   auto lang = engine::NativeBridge::CallStatic<std::string>("com.zelk.PlatformTool", "getSystemLanguage");
//   engine::NativeBridge::CallStatic("com.zelk.PlatformTool", "JumpToSetting");
//   engine::NativeBridge::SendMessage("[Zelk.Client]", "OnMessage", "login|token");
//
// A message goes to the first active object with that name (`GameObject::Find`): each of
// its components is offered it through `Component::OnNativeMessage` until one handles it.
// An unknown object or method is logged as a warning and the message dropped.
//
// Thread affinity: `CallStatic` and `SendMessage` may be called from any thread (the
// provider answers on the calling thread; messages are delivered on the main thread at the
// start of the next frame). `DeliverMessage` is main thread only.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/engine/native/NativeProvider.h"

namespace engine {

class NativeBridge {
public:
    /// Calls a static method; R is the result type (void: ignored). Throws
    /// `NativeCallException` when the provider cannot answer or the result is not an R.
    template <class R = void, class... Args>
    static R CallStatic(std::string_view className, std::string_view method, Args&&... args) {
        nlohmann::json list = nlohmann::json::array();
        (list.push_back(nlohmann::json(std::forward<Args>(args))), ...);
        nlohmann::json result = CallStaticJson(className, method, list);
        if constexpr (!std::is_void_v<R>) {
            try {
                return result.get<R>();
            } catch (const nlohmann::json::exception& e) {
                throw NativeCallException(BadResult(className, method, e.what()));
            }
        }
    }
    /// Calls a static method with a JSON array of arguments and returns the provider's JSON result, on the
    /// calling thread. Throws `NativeCallException` when the provider cannot answer.
    static nlohmann::json CallStaticJson(std::string_view className, std::string_view method,
                                         const nlohmann::json& args);

    /// Installs the provider (null: the desktop default).
    static void SetProvider(std::shared_ptr<NativeProvider> provider);
    /// The installed provider; the desktop provider, created on first use, when none was installed. Never
    /// null.
    static std::shared_ptr<NativeProvider> Provider();

    /// Queues a message for the object named `objectName`, delivered next frame.
    static void SendMessage(std::string objectName, std::string method, std::string payload);
    /// Delivers at once; true when a component handled it.
    static bool DeliverMessage(std::string_view objectName, std::string_view method,
                               std::string_view payload);

private:
    static std::string BadResult(std::string_view className, std::string_view method, std::string_view what);
};

}  // namespace engine
