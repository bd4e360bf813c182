#include "launcher/fsm/launch/detail/RemoteConfigSeries.h"

#include <cstdint>
#include <exception>
#include <string_view>
#include <utility>
#include <vector>

#include "launcher/fsm/launch/detail/LaunchTexts.h"
#include "launcher/ui/uilaunch/ShowConfirmPanelEvent.h"
#include "zelk/client/Engine.h"
#include "zelk/client/core/config/ProjectConfig.h"
#include "zelk/client/core/event/EventManager.h"
#include "zelk/client/platforms/Platform.h"
#include "zelk/core/base/Exception.h"
#include "zelk/plugins/globalization/BuildinTextId.h"

using zelk::client::ProjectConfig;
using zelk::client::plugins::globalization::BuildinTextId;

namespace launch_detail {

namespace {

std::vector<std::string> Split(std::string_view text, std::string_view separator) {
    std::vector<std::string> parts;
    for (;;) {
        const auto cut = text.find(separator);
        parts.emplace_back(text.substr(0, cut));
        if (cut == std::string_view::npos)
            return parts;
        text.remove_prefix(cut + separator.size());
    }
}

}  // namespace

namespace {

void ShowRetryPanel(int lastCode, std::function<void()> again) {
    ShowConfirmPanelEvent panel;
    panel.Title = BuildinText(BuildinTextId::Tips);
    panel.Content = BuildinText(BuildinTextId::NetworkError) + "(" + std::to_string(lastCode) + ")";
    panel.ConfirmBtnContent = BuildinText(BuildinTextId::BtnConfirm);
    panel.CancelBtnContent = BuildinText(BuildinTextId::BtnCancel);
    panel.ConfirmAction = std::move(again);
    panel.CancelAction = [] { zelk::client::platforms::Platform::Quit(); };
    zelk::client::EventManager::Instance()->PostMessage(std::move(panel));
}

}  // namespace

async::Task<> RunRemoteConfigSeries(RemoteConfigSeries series, async::Promise<> completion,
                                    std::function<void()> again) {
    int lastCode = -1;
    for (int tryCount = 0; tryCount < RemoteConfigAttempts;) {
        series.logBegin(tryCount);
        std::string error;
        try {
            co_await series.attempt(lastCode);
            completion.TrySetResult();
            co_return;
        } catch (const std::exception& e) {
            error = e.what();
        }
        series.logFailure(error, tryCount);
        co_await zelk::client::Engine::Delay(RemoteConfigRetryDelayMs);
        ++tryCount;
    }
    ShowRetryPanel(lastCode, std::move(again));
}

void SplitServerList() {
    const std::string list = ProjectConfig::GetConfig<std::string>("server_list", std::string());
    const auto parts = Split(list, list.find("?career=") != std::string::npos ? "?career=" : "||");
    if (parts.size() < 2)
        throw zelk::core::InvalidOperationException("The server list has fewer than two parts.");
    ProjectConfig::SetConfig("versus_server_list", parts[0]);
    ProjectConfig::SetConfig("career_server_list", parts[1]);
    if (parts.size() > 2)
        ProjectConfig::SetConfig("minigame_server_list", parts[2]);
    ProjectConfig::SetConfig("server_list",
                             ProjectConfig::GetConfig<std::string>("versus_server_list", std::string()));
}

std::string AsciiLower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

void CheckAnswerCode(const nlohmann::ordered_json& answer, int& lastCode) {
    if (!answer.is_object())
        throw zelk::core::FormatException("The answer is not a JSON object.");
    const auto code = answer.find("code");
    if (code != answer.end()) {
        // Taken for its own range: a code beyond int must not wrap to 0 (success).
        const bool inRange = code->is_number_unsigned()
                                 ? std::in_range<int>(code->get<uint64_t>())
                                 : code->is_number_integer() && std::in_range<int>(code->get<int64_t>());
        if (!inRange)
            throw zelk::core::FormatException("The answer's code is not an integer of the int range.");
        lastCode = static_cast<int>(code->get<int64_t>());
    }
    if (code == answer.end() || lastCode != 0) {
        throw zelk::core::InvalidOperationException("Request remote config code != 0");
    }
}

}  // namespace launch_detail
