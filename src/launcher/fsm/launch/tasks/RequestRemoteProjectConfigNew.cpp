#include "launcher/fsm/launch/tasks/RequestRemoteProjectConfigNew.h"

#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "launcher/fsm/launch/detail/AwaitWhileEngineRuns.h"
#include "launcher/fsm/launch/detail/GatewayCipher.h"
#include "launcher/fsm/launch/detail/LaunchTexts.h"
#include "launcher/fsm/launch/detail/RemoteConfigSeries.h"
#include "launcher/ui/uilaunch/RefreshUILaunchEvent.h"
#include "platform/engine/app/Application.h"
#include "platform/engine/app/Debug.h"
#include "platform/engine/app/PlayerPrefs.h"
#include "zelk/client/core/config/ProjectConfig.h"
#include "zelk/client/core/event/EventManager.h"
#include "zelk/client/platforms/Platform.h"
#include "zelk/core/base/Exception.h"
#include "zelk/core/net/http/HttpUtils.h"
#include "zelk/core/serializers/BoundedJson.h"
#include "zelk/core/utils/CodecUtils.h"
#include "zelk/core/utils/StringUtils.h"
#include "zelk/core/utils/TimeUtils.h"
#include "zelk/plugins/globalization/BuildinTextId.h"
#include "zelk/plugins/globalization/Globalizer.h"

using zelk::client::ProjectConfig;
using zelk::client::platforms::Platform;
using zelk::client::plugins::globalization::BuildinTextId;
using zelk::core::CodecUtils;
using zelk::core::HttpUtils;
using zelk::core::TimeUtils;

namespace {

// Appears in the signature, in the sealed parameters and in the open part of the body, which must
// all agree.
constexpr int kProjectId = 10;
// Limit for one POST, not for the whole series.
constexpr int kTimeoutSeconds = 5;

}  // namespace

RequestRemoteProjectConfigNew::RequestRemoteProjectConfigNew(std::string logPrefix, std::string url,
                                                             std::string secretKey, std::string signKey)
    : _logPrefix(std::move(logPrefix)),
      _url(std::move(url)),
      _secretKey(std::move(secretKey)),
      _signKey(std::move(signKey)) {}

async::Task<bool> RequestRemoteProjectConfigNew::Run() {
    engine::Debug::Log(_logPrefix + " 开始请求远端配置");
    launch_detail::SendTip(BuildinTextId::CheckRemoteConfig);
    const int64_t start = TimeUtils::NowMs();
    async::Task<> done = [&] {
        async::Promise<> completion;
        DoRequest(completion);  // runs on by itself; the panel may start more series
        return AwaitWhileEngineRuns(completion);
    }();
    co_await std::move(done);
    engine::Debug::Log(fmt::format("{0} 请求远端配置耗时: {1}ms", _logPrefix, TimeUtils::NowMs() - start));
    co_return true;
}

// Collects the values first, so that the signature and the JSON are made from the same texts.
// Given the same time, settings and preferences, the result is the same.
nlohmann::ordered_json RequestRemoteProjectConfigNew::BuildParameters(int64_t queryTime) const {
    const int32_t packId = ProjectConfig::PackId();
    const std::string packageName = launch_detail::AsciiLower(engine::Application::Identifier());
    const std::string platform = launch_detail::AsciiLower(ProjectConfig::PlatformId().value_or(""));
    const std::string os = launch_detail::AsciiLower(Platform::GetOs());
    const std::string channel = launch_detail::AsciiLower(ProjectConfig::ChannelId().value_or(""));
    const std::string gameVersion = ProjectConfig::GameMajorVersion().value_or("");
    const std::string appVersion = ProjectConfig::MajorVersion().value_or("");
    const std::string platVersion = engine::Application::Version();
    // The player preference switches this on; without it the value is 0.
    const int whiteList = engine::PlayerPrefs::GetInt("__ForceWhiteList__", 0);
    const std::string custom;

    // The values are joined without separators, in the order of the keys below from "proj_id" to
    // "custom", with the key last. Pack id 3 and package "a.b" begin the text as "103a.b". A
    // change to the order or to one value's text gives another signature, so edit both places
    // together.
    const std::string signed_ = std::to_string(kProjectId) + std::to_string(packId) + packageName + platform +
                                os + channel + gameVersion + appVersion + platVersion +
                                std::to_string(queryTime) + std::to_string(whiteList) + "0" + custom +
                                _signKey;
    // The ordered form keeps the keys in insertion order when dumped; the plain nlohmann type
    // would sort them.
    nlohmann::ordered_json p = nlohmann::ordered_json::object();
    p["proj_id"] = kProjectId;
    p["pack_id"] = packId;
    p["package_name"] = packageName;
    p["platform"] = platform;
    p["os"] = os;
    p["channel"] = channel;
    p["game_version"] = gameVersion;
    p["app_version"] = appVersion;
    p["plat_version"] = platVersion;
    p["query_time"] = queryTime;
    p["force_white_list"] = whiteList;
    // The literal "0" in the signed text stands for this value, so both must change together.
    p["develop"] = 0;
    p["custom"] = custom;
    p["sign"] = CodecUtils::Md5String(signed_);
    // Sent without being signed: it is not part of the text hashed above.
    p["lang"] = Platform::GetSystemLanguage();
    return p;
}

std::string RequestRemoteProjectConfigNew::BuildBody(const nlohmann::ordered_json& parameters) const {
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["version"] = 1;
    body["proj_id"] = kProjectId;
    // Only the parameters are enciphered; the version and the project id stay readable around
    // them.
    body["param"] = GatewayCipher::Seal(parameters.dump(), _secretKey);
    return body.dump();
}

async::Task<> RequestRemoteProjectConfigNew::DoRequest(async::Promise<> completion) {
    const auto self = shared_from_this();  // the series outlives the caller's frame
    const nlohmann::ordered_json parameters = BuildParameters(TimeUtils::DeviceNowMs() / 1000);
    const std::string parameterText = parameters.dump();
    const std::string body = BuildBody(parameters);

    launch_detail::RemoteConfigSeries series;
    series.logBegin = [this](int tryCount) {
        engine::Debug::Log(
            fmt::format("{0}开始请求远端配置: {1}, try count: {2}", _logPrefix, _url, tryCount));
    };
    series.attempt = [this, &body](LaunchFailure& failure) { return Attempt(body, failure); };
    series.logFailure = [this, &parameterText](const std::string& error, int tryCount) {
        engine::Debug::LogWarning(fmt::format("{0} {1} 请求远端配置失败: {2}, try count: {3}", _logPrefix,
                                              parameterText, error, tryCount));
    };
    // Named, not temporaries of the co_await expression: GCC 12 destroys such
    // temporaries twice.
    std::function<void()> again = [self, completion] { self->DoRequest(completion); };
    auto run = launch_detail::RunRemoteConfigSeries(std::move(series), completion, std::move(again));
    co_await std::move(run);
}

async::Task<> RequestRemoteProjectConfigNew::Attempt(const std::string& body, LaunchFailure& failure) {
    auto client = HttpUtils::CreateHttpClient();
    auto post = client->PostDataAsync(_url, std::vector<uint8_t>(body.begin(), body.end()), kTimeoutSeconds);
    const auto result = co_await std::move(post);
    launch_detail::CheckTransport(result, _logPrefix, failure);
    failure = LaunchFailure::GatewayAnswerUnreadable("");  // an answer that is not JSON
    const nlohmann::ordered_json answer = co_await result->ReadAsJsonAsync();
    engine::Debug::Log(_logPrefix + "远端配置结果: " + answer.dump());
    launch_detail::CheckAnswerCode(answer, failure);
    const auto data = answer.find("data");
    if (data == answer.end() || !data->is_string()) {
        failure = LaunchFailure::GatewayRefused(0, "the gateway answered code 0 without data");
        throw zelk::core::FormatException("The answer has no data text.");
    }
    // Bounded while it is parsed: the log line's dump below walks the document recursively.
    nlohmann::ordered_json config;
    try {
        config = zelk::core::BoundedJson::Parse(GatewayCipher::Open(data->get<std::string>(), _secretKey));
    } catch (const std::exception& e) {
        failure = LaunchFailure::GatewayAnswerUnreadable(std::string("the gateway's data does not open: ") +
                                                         e.what());
        throw;
    }
    engine::Debug::Log(fmt::format("{0}远端配置结果解析: {1}", _logPrefix, config.dump()));
    // A configuration that cannot be taken (a value of the wrong type, no server list) is
    // the server's fault: the cause is the error that follows.
    failure = LaunchFailure::GatewayAnswerUnreadable("");
    ProjectConfig::SetConfigs(config);
    launch_detail::SplitServerList();
}
