// Steps of Engine::Initialize, registered as start-up hooks when the client library
// loads: the platform message dispatcher joins the root object, the channel id is logged,
// and in debug runs (except on the channel "test_outer") the two debug overlays are shown.
// (The engine HTTP client factory installs its own step.)
//
// Thread affinity: main thread (inside Engine::Initialize).
#pragma once

namespace zelk::client {

class EngineStartup {
public:
    /// The channel on which debug runs show no overlays.
    static constexpr const char* OverlayFreeChannel = "test_outer";

    /// Adds the platform message dispatcher component to the root object ("[Zelk.Client]"),
    /// so native messages reach it.
    static void AttachPlatform(bool debug);
    /// Writes "ChannelId = <channel>" to the engine's log ("" for no channel).
    static void LogChannelId(bool debug);
    /// With `debug` and on any channel but `OverlayFreeChannel`, shows the engine's debug
    /// overlays; otherwise does nothing.
    static void ShowDebugOverlays(bool debug);
};

}  // namespace zelk::client
