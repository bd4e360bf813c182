/*
 * Routes text messages from native code to one callback per message name. The bridge's entry point
 * accepts a single method name and passes the text on to be split and looked up.
 */
#include "zelk/client/platforms/PlatformMessageDispatcher.h"

namespace zelk::client {

namespace {

PlatformMessageDispatcher*& Current() {
    static PlatformMessageDispatcher* current = nullptr;
    return current;
}

}  // namespace

PlatformMessageDispatcher::PlatformMessageDispatcher() {
    Current() = this;
}

PlatformMessageDispatcher::~PlatformMessageDispatcher() {
    // A newer dispatcher may have taken the slot, and destroying an older one must not clear it.
    if (Current() == this)
        Current() = nullptr;
}

PlatformMessageDispatcher* PlatformMessageDispatcher::Instance() {
    return Current();
}

void PlatformMessageDispatcher::AddListener(const std::string& message, Listener callback) {
    _listenerDict[message] = std::move(callback);
}

void PlatformMessageDispatcher::RemoveListener(const std::string& message, const Listener&) {
    _listenerDict.erase(message);
}

void PlatformMessageDispatcher::OnMessage(std::string_view msg) {
    const size_t bar = msg.find('|');
    // Without a bar the whole text is the name; "login|a|b" gives the name "login" and the payload
    // "a|b".
    const std::string name(msg.substr(0, bar));
    const std::string payload(bar == std::string_view::npos ? std::string_view() : msg.substr(bar + 1));
    const auto it = _listenerDict.find(name);
    // Calling an empty std::function would throw, so an empty listener counts as none.
    if (it == _listenerDict.end() || !it->second)
        return;
    // A copy: the listener may replace or remove itself.
    const Listener listener = it->second;
    listener(payload);
}

bool PlatformMessageDispatcher::OnNativeMessage(const std::string& method, const std::string& payload) {
    if (method != "OnMessage")
        return false;
    OnMessage(payload);
    // True means the method was recognised, even if no listener took the message.
    return true;
}

}  // namespace zelk::client
