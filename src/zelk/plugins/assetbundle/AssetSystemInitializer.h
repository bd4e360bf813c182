// Starts the asset package system for the game's one package, "DefaultPackage", with the
// program's own services: the decryption service (18-byte bundle prefix) and, in host
// play mode, the built-in files query service and the two content hosts read from the
// project configuration "hot_fix" ("default|||fallback"; a development build appends
// "/debug" to both).
//
//   co_await AssetSystemInitializer::Initialize(EAssetInitializeMode::HostPlayMode);
//
// Where things live: the cache in "<data folder>/Packages", the built-in package files in
// "<built-in files folder>/Packages", the accepted manifest keys in the build setting
// "ContentPublicKeys" (comma-separated Base64 Ed25519 public keys).
//
// Errors: an unsupported mode throws NotSupportedException at once; a missing or damaged
// built-in files list fails the operation (DefaultQueryService). The outcome of the
// package's own initialization is not examined here: a package that could not start shows
// up at its version request.
//
// Thread affinity: main thread only.
#pragma once

#include <string>

#include "async/Task.h"
#include "platform/assetpkg/ResourcePackage.h"
#include "zelk/plugins/assetbundle/EAssetInitializeMode.h"

namespace zelk::client::plugins::assetbundle {

class AssetSystemInitializer {
public:
    /// The name of the game's one package, the asset system's default package.
    static constexpr const char* DefaultPackageName = "DefaultPackage";

    /// Starts the asset system when it is not running yet (its log lines going to the
    /// engine log), then `DefaultPackageName` as the default package; completes when that
    /// package's initialization has finished.
    static async::Task<> Initialize(EAssetInitializeMode mode);
    /// Creates the package `packageName` (making it the default one when `isDefault`) and
    /// initializes it for `mode`. The asset system must already be running.
    static async::Task<> InitializePackage(std::string packageName, EAssetInitializeMode mode,
                                           bool isDefault);

    /// The two hosts for a "hot_fix" value: "A|||B" gives A and B, "A" and "A|||" give A
    /// twice, "" gives two empty hosts; `debug` appends "/debug" to both.
    static std::pair<std::string, std::string> SplitHosts(const std::string& hotFix, bool debug);

    /// The editor simulation's content folder (set by development tools before start-up).
    static inline std::string SimulateContentRoot;
};

}  // namespace zelk::client::plugins::assetbundle
