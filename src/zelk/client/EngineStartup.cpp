#include "zelk/client/EngineStartup.h"

#include "platform/engine/app/Debug.h"
#include "platform/engine/overlays/DebugOverlays.h"
#include "zelk/client/Engine.h"
#include "zelk/client/core/config/ProjectConfig.h"
#include "zelk/client/platforms/PlatformMessageDispatcher.h"

namespace zelk::client {

namespace {

const bool registered = [] {
    Engine::AddInitializeHook(EInitializeStep::AttachPlatform, &EngineStartup::AttachPlatform);
    Engine::AddInitializeHook(EInitializeStep::LogChannelId, &EngineStartup::LogChannelId);
    Engine::AddInitializeHook(EInitializeStep::ShowDebugOverlays, &EngineStartup::ShowDebugOverlays);
    return true;
}();

}  // namespace

void EngineStartup::AttachPlatform(bool) {
    Engine::EngineObject()->AddComponent<PlatformMessageDispatcher>();
}

void EngineStartup::LogChannelId(bool) {
    engine::Debug::Log("ChannelId = " + ProjectConfig::ChannelId().value_or(""));
}

void EngineStartup::ShowDebugOverlays(bool debug) {
    // An absent channel compares unequal to the text, so a debug run without one shows the
    // overlays.
    if (debug && ProjectConfig::ChannelId() != OverlayFreeChannel)
        engine::DebugOverlays::Show();
}

}  // namespace zelk::client
