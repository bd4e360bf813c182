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

    static void AttachPlatform(bool debug);
    static void LogChannelId(bool debug);
    static void ShowDebugOverlays(bool debug);
};

}  // namespace zelk::client
