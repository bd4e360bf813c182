#include "zelk/plugins/assetbundle/AssetSystemInitializer.h"

#include <filesystem>

#include "platform/assetpkg/AssetSystem.h"
#include "platform/assetpkg/BuildinFilesList.h"
#include "platform/assetpkg/PackageLog.h"
#include "platform/base/PublicKeyList.h"
#include "platform/engine/app/Application.h"
#include "platform/engine/app/Debug.h"
#include "zelk/client/core/config/ProjectConfig.h"
#include "zelk/core/base/BuildSettings.h"
#include "zelk/core/base/Exception.h"
#include "zelk/plugins/assetbundle/DefaultQueryService.h"
#include "zelk/plugins/assetbundle/decryption/DefaultDecryptionService.h"

namespace zelk::client::plugins::assetbundle {
namespace {

std::vector<assetpkg::PublicKey> AcceptedKeys() {
    const std::string list = core::BuildSettings::Get("ContentPublicKeys");
    platformbase::PublicKeyList keys = platformbase::ParsePublicKeyList(list);
    if (!keys.Ok()) {
        engine::Debug::LogError("ContentPublicKeys: " + keys.Error);
        return {};
    }
    return std::move(keys.Keys);
}

}  // namespace

std::pair<std::string, std::string> AssetSystemInitializer::SplitHosts(const std::string& hotFix,
                                                                       bool debug) {
    std::string defaultHost, fallbackHost;
    if (!hotFix.empty()) {
        // Without a separator, find returns npos and substr takes the whole value as the default
        // host.
        const auto split = hotFix.find("|||");
        defaultHost = hotFix.substr(0, split);
        if (split != std::string::npos) {
            // Skips the three separator characters. The next line cuts at a second separator, so
            // "A|||B|||C" yields A and B and drops C.
            const std::string rest = hotFix.substr(split + 3);
            fallbackHost = rest.substr(0, rest.find("|||"));
        }
        // Covers both "A" and "A|||". It must run before the debug suffix is added, since a
        // suffixed fallback would no longer be empty.
        if (fallbackHost.empty())
            fallbackHost = defaultHost;
    }
    if (debug) {
        defaultHost += "/debug";
        fallbackHost += "/debug";
    }
    return {defaultHost, fallbackHost};
}

async::Task<> AssetSystemInitializer::Initialize(EAssetInitializeMode mode) {
    if (!assetpkg::AssetSystem::IsInitialized())
        assetpkg::AssetSystem::Initialize();
    // The package system has no log of its own: its lines go to the engine log.
    assetpkg::PackageLog::SetSink([](assetpkg::PackageLog::Level level, const std::string& line) {
        switch (level) {
            case assetpkg::PackageLog::Level::Info:
                engine::Debug::Log(line);
                break;
            case assetpkg::PackageLog::Level::Warning:
                engine::Debug::LogWarning(line);
                break;
            case assetpkg::PackageLog::Level::Error:
                engine::Debug::LogError(line);
                break;
        }
    });
    co_await InitializePackage(DefaultPackageName, mode, true);
}

async::Task<> AssetSystemInitializer::InitializePackage(std::string packageName, EAssetInitializeMode mode,
                                                        bool isDefault) {
    auto package = assetpkg::AssetSystem::CreatePackage(packageName);
    if (isDefault)
        assetpkg::AssetSystem::SetDefaultPackage(package);

    assetpkg::InitializeParameters params;
    params.CacheRoot = engine::Application::PersistentDataPath() / "Packages";
    // Earlier builds copied every texture read from a bundle into "_images" and never
    // removed the copies; textures are kept in memory now, so the folder only takes room.
    std::error_code ignored;
    std::filesystem::remove_all(params.CacheRoot / "_images", ignored);
    params.BuildinRoot = engine::Application::BuiltinFilesPath() / assetpkg::kBuildinPackagesFolder;
    switch (mode) {
        case EAssetInitializeMode::OfflinePlayMode:
            params.PlayMode = assetpkg::EPlayMode::OfflinePlayMode;
            params.DecryptionServices = std::make_shared<DefaultDecryptionService>();
            params.PublicKeys = AcceptedKeys();
            break;
        case EAssetInitializeMode::HostPlayMode: {
            params.PlayMode = assetpkg::EPlayMode::HostPlayMode;
            params.DecryptionServices = std::make_shared<DefaultDecryptionService>();
            params.BuildinQueryServices = std::make_shared<DefaultQueryService>();
            const auto [defaultHost, fallbackHost] = SplitHosts(ProjectConfig::GetConfig("hot_fix", ""),
                                                                engine::Application::IsDevelopmentBuild());
            params.DefaultHostServer = defaultHost;
            params.FallbackHostServer = fallbackHost;
            params.PublicKeys = AcceptedKeys();
            // A content server whose certificate comes from a private CA is trusted by
            // the same build setting as the gateway; verification always stays on.
            params.Transfer.CaFile = core::BuildSettings::Get("HttpCaFile");
            break;
        }
        case EAssetInitializeMode::SimulationOnEditor:
            params.PlayMode = assetpkg::EPlayMode::EditorSimulateMode;
            params.SimulateContentRoot = SimulateContentRoot;
            break;
        default:
            throw core::NotSupportedException("EAssetInitializeMode " +
                                              std::to_string(static_cast<int>(mode)) + " is not supported");
    }
    co_await package->InitializeAsync(std::move(params));
}

}  // namespace zelk::client::plugins::assetbundle
