#include "launcher/fsm/launch/tasks/InitHotfixRuntime.h"

#include "launcher/fsm/launch/LaunchFailure.h"
#include "zelk/core/log/Log.h"
#include "zelk/core/utils/TimeUtils.h"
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

    zelk::client::plugins::hotfix::InitHotfixRuntime runtime(0, HotfixAssemblyNames, AOTMetaAssemblyNames);
    std::string failure;
    try {
        co_await runtime.Run();
    } catch (const std::exception& e) {
        // The content is up to date, yet its code does not load (a module missing from
        // it, refused or not loadable): the game files are incomplete.
        failure = e.what();
    }
    if (!failure.empty())
        throw LaunchFailureError(LaunchFailure::GameFiles("the game's code did not load: " + failure));
    Log::Info("InitHotfixRuntime: hot-update code runtime started in " +
              std::to_string(TimeUtils::NowMs() - start) + " ms");
    co_return true;
}
