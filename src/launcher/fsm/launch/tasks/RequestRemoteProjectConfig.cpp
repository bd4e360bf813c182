#include "launcher/fsm/launch/tasks/RequestRemoteProjectConfig.h"

#include <functional>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "launcher/fsm/launch/detail/AwaitWhileEngineRuns.h"
#include "launcher/fsm/launch/detail/LaunchTexts.h"
#include "launcher/fsm/launch/detail/RemoteConfigSeries.h"
#include "launcher/ui/uilaunch/RefreshUILaunchEvent.h"
#include "platform/engine/app/Application.h"
#include "platform/engine/app/Debug.h"
#include "zelk/client/core/config/ProjectConfig.h"
#include "zelk/client/core/event/EventManager.h"
#include "zelk/client/platforms/Platform.h"
#include "zelk/core/base/Exception.h"
#include "zelk/core/net/http/HttpUtils.h"
#include "zelk/core/utils/CodecUtils.h"
#include "zelk/core/utils/TimeUtils.h"
#include "zelk/plugins/globalization/BuildinTextId.h"
#include "zelk/plugins/globalization/Globalizer.h"

using zelk::client::ProjectConfig;
using zelk::client::platforms::Platform;
using zelk::client::plugins::globalization::BuildinTextId;
using zelk::core::TimeUtils;

namespace {
// Limit for one GET, not for the whole series.
constexpr int kTimeoutSeconds = 5;
}

RequestRemoteProjectConfig::RequestRemoteProjectConfig(std::string url, std::string signKey)
    : _url(std::move(url)), _signKey(std::move(signKey)) {}

async::Task<bool> RequestRemoteProjectConfig::Run() {
    engine::Debug::Log("开始请求远端配置。。。");
    launch_detail::SendTip(BuildinTextId::CheckRemoteConfig);
    const int64_t start = TimeUtils::NowMs();
    async::Task<> done = [&] {
        async::Promise<> completion;
        DoRequest(completion);
        return AwaitWhileEngineRuns(completion);
    }();
    co_await std::move(done);
    engine::Debug::Log(fmt::format("请求远端配置耗时: {0}ms", TimeUtils::NowMs() - start));
    co_return true;
}

std::string RequestRemoteProjectConfig::BuildUrl(int64_t time) const {
    // The lower-case forms go into both the signature and the query, so the two agree on the text
    // that was signed.
    const std::string platform = launch_detail::AsciiLower(ProjectConfig::PlatformId().value_or(""));
    const std::string os = launch_detail::AsciiLower(Platform::GetOs());
    const std::string channel = launch_detail::AsciiLower(ProjectConfig::ChannelId().value_or(""));
    const std::string gameVersion = ProjectConfig::GameMajorVersion().value_or("");
    const std::string timeText = std::to_string(time);
    // The parts are joined without separators, so their order is part of the protocol. With
    // platform "p", os "o", channel "c", version "1.2.3" and time 1000 the hashed text is
    // "poc1.2.31000" followed by the key. The publish id, application version and identifier are
    // sent but not signed.
    const std::string sign =
        zelk::core::CodecUtils::Md5String(platform + os + channel + gameVersion + timeText + _signKey);
    return fmt::format(
        "{0}?publish={1}&platform={2}&os={3}&channel={4}&game_version={5}&time={6}&sign={7}&develop={8}"
        "&app_version={9}&identifier={10}&force_white_list={11}",
        _url, ProjectConfig::PublishId().value_or(""), platform, os, channel, gameVersion, timeText, sign,
        "0", engine::Application::Version(), engine::Application::Identifier(), 0);
}

async::Task<> RequestRemoteProjectConfig::DoRequest(async::Promise<> completion) {
    const auto self = shared_from_this();
    const std::string url = BuildUrl(TimeUtils::Now());
    launch_detail::RemoteConfigSeries series;
    series.logBegin = [&url](int tryCount) {
        engine::Debug::Log(fmt::format("开始请求远端配置: {0}, try count: {1}", url, tryCount));
    };
    series.attempt = [this, &url](LaunchFailure& failure) { return Attempt(url, failure); };
    series.logFailure = [](const std::string& error, int tryCount) {
        engine::Debug::LogWarning(fmt::format("请求远端配置失败: {0}, try count: {1}", error, tryCount));
    };
    // Named, not temporaries of the co_await expression: GCC 12 destroys such
    // temporaries twice.
    std::function<void()> again = [self, completion] { self->DoRequest(completion); };
    auto run = launch_detail::RunRemoteConfigSeries(std::move(series), completion, std::move(again));
    co_await std::move(run);
}

async::Task<> RequestRemoteProjectConfig::Attempt(const std::string& url, LaunchFailure& failure) {
    auto get = zelk::core::HttpUtils::GetAsync(url, {}, kTimeoutSeconds);
    const auto result = co_await std::move(get);
    launch_detail::CheckTransport(result, std::string("[远端配置]"), failure);
    failure = LaunchFailure::GatewayAnswerUnreadable("");  // an answer that is not JSON
    const nlohmann::ordered_json answer = co_await result->ReadAsJsonAsync();
    engine::Debug::Log("远端配置结果: " + answer.dump());
    launch_detail::CheckAnswerCode(answer, failure);
    // A configuration that cannot be taken (a value of the wrong type, no server list) is
    // the server's fault: the cause is the error that follows.
    failure = LaunchFailure::GatewayAnswerUnreadable("");
    ProjectConfig::SetConfigs(answer);
    launch_detail::SplitServerList();
}
