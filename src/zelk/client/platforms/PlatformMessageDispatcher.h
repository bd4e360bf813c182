// Receives the messages that native code sends to the game and routes them to one
// listener per message name. A message is "name" or "name|payload" (the payload may
// itself hold "|"); it arrives through the engine's native bridge as the method
// "OnMessage" on the engine's root object "[Zelk.Client]", which carries this component.
//
//   PlatformMessageDispatcher::Instance()->AddListener("login", [](const std::string& token) { ... });
//
// Thread affinity: main thread only; listeners run on the main thread inside `OnMessage`.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/engine/objects/Component.h"

namespace zelk::client {

class PlatformMessageDispatcher : public engine::Component {
public:
    /// Receives a message's payload ("" when the message has none), on the main thread.
    using Listener = std::function<void(const std::string& payload)>;

    PlatformMessageDispatcher();
    ~PlatformMessageDispatcher() override;

    /// The dispatcher created last (null once it is gone).
    static PlatformMessageDispatcher* Instance();

    /// Sets the listener of `message`, replacing an earlier one.
    void AddListener(const std::string& message, Listener callback);
    /// Removes the listener of `message`, whatever `callback` is.
    void RemoveListener(const std::string& message, const Listener& callback = {});

    /// Splits at the first "|" and calls the listener of the name with the payload; a
    /// message without a listener is dropped.
    void OnMessage(std::string_view msg);

    bool OnNativeMessage(const std::string& method, const std::string& payload) override;

private:
    std::unordered_map<std::string, Listener> _listenerDict;
};

}  // namespace zelk::client
