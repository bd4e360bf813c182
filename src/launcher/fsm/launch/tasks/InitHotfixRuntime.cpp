#include "launcher/fsm/launch/tasks/InitHotfixRuntime.h"

#include <optional>

#include "launcher/fsm/launch/LaunchFailure.h"
#include "zelk/core/log/Log.h"
#include "zelk/core/utils/TimeUtils.h"
#include "zelk/plugins/assetbundle/AssetSystemInitializer.h"
#include "zelk/plugins/hotfix/ContentModuleLists.h"
#include "zelk/plugins/hotfix/HotfixLoadException.h"
#include "zelk/plugins/hotfix/InitHotfixRuntime.h"

using zelk::core::Log;
using zelk::core::TimeUtils;

std::vector<std::string> InitHotfixRuntime::HotfixAssemblyNames{"Zelk.Client.dll", "Zelk.Client.SDK.dll",
                                                                "Hotfix.dll"};

std::vector<std::string> InitHotfixRuntime::AOTMetaAssemblyNames{
    "Std.Core.dll",
    "Std.System.dll",
    "Std.Extensions.dll",
    "Zelk.Core.dll",
    "Zelk.Client.Core.dll",
    "Main.dll",
    "Zelk.AssetPackages.dll",
    "Protobuf.dll",
    "Json.Serialization.dll",
    "Json.dll",
    "Tween.dll",
    "Tween.Modules.dll",
};

// The function-local static is built on the first call, and callers share that one list by
// reference.
const std::vector<std::string>& InitHotfixRuntime::SdkAssemblyNames() {
    static const std::vector<std::string> names{
        "Zelk.Client.SDK.Facebook.dll",
        "Zelk.Client.SDK.Firebase.dll",
        "Zelk.Client.SDK.GooglePlayService.dll",
        "Zelk.Client.SDK.StorePurchase.dll",
        "Zelk.Client.SDK.GooglePlay.dll",
        "Zelk.Client.SDK.Max.dll",
        "Zelk.Client.SDK.AppsFlyer.dll",
        "Zelk.Client.SDK.Zelk.dll",
        "Zelk.Client.SDK.TikTok.dll",
    };
    return names;
}

async::Task<bool> InitHotfixRuntime::Run() {
    Log::Info("InitHotfixRuntime: starting the hot-update code runtime");
    const int64_t start = TimeUtils::NowMs();
    const auto& sdk = SdkAssemblyNames();
    HotfixAssemblyNames.insert(HotfixAssemblyNames.end(), sdk.begin(), sdk.end());

    // The game's own lists when its content names them; the lists above otherwise.
    namespace hotfix = zelk::client::plugins::hotfix;
    const char* package = zelk::client::plugins::assetbundle::AssetSystemInitializer::DefaultPackageName;
    const hotfix::ModuleLists lists =
        hotfix::ActiveContentModuleLists(package, {HotfixAssemblyNames, AOTMetaAssemblyNames});
    Log::Info("InitHotfixRuntime: " + std::to_string(lists.HotfixModules.size()) + " modules and " +
              std::to_string(lists.MetadataDescriptors.size()) + " descriptors" +
              (lists.FromContent ? " (the content's list)" : " (the default list)"));
    hotfix::InitHotfixRuntime runtime(0, lists.HotfixModules, lists.MetadataDescriptors, package);
    // The content is up to date, yet its code does not load: the game files are
    // incomplete, with the loader's kind as the support code.
    std::optional<LaunchFailure> failure;
    try {
        co_await runtime.Run();
    } catch (const hotfix::HotfixLoadException& e) {
        failure =
            LaunchFailure::GameFiles(e.Kind(), std::string("the game's code did not load: ") + e.what());
    } catch (const std::exception& e) {
        failure = LaunchFailure::GameFiles(std::string("the game's code did not load: ") + e.what());
    }
    if (failure)
        throw LaunchFailureError(std::move(*failure));
    Log::Info("InitHotfixRuntime: hot-update code runtime started in " +
              std::to_string(TimeUtils::NowMs() - start) + " ms");
    co_return true;
}
