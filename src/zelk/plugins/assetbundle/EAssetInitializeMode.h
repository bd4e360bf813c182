// The play modes the launch can start the asset package system in.
#pragma once

#include <cstdint>

namespace zelk::client::plugins::assetbundle {

enum class EAssetInitializeMode : int32_t {
    /// Assets read straight from the content source folder (development only).
    SimulationOnEditor = 0,
    /// Packages from the content server, with a local cache and the built-in files.
    HostPlayMode = 1,
    /// Only the packages built into the application.
    OfflinePlayMode = 2,
};

}  // namespace zelk::client::plugins::assetbundle
