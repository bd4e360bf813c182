#include "zelk/client/core/services/TimeAdjustService.h"

#include <fmt/format.h>

#include "platform/engine/app/Debug.h"
#include "zelk/client/Engine.h"
#include "zelk/client/core/services/ScheduleService.h"
#include "zelk/core/base/Exception.h"
#include "zelk/core/extensions/StringExtension.h"
#include "zelk/core/net/http/HttpUtils.h"
#include "zelk/core/utils/TimeUtils.h"

namespace zelk::client {

namespace {
constexpr uint32_t IntervalMs = 120000;
constexpr int TimeoutSeconds = 10;
}  // namespace

void TimeAdjustService::OnCreate(const std::any& createParam) {
    if (!Engine::Contains("ScheduleService"))
        throw core::Exception("TimeAdjustService depends on ScheduleService");
    // The pointer form of any_cast gives null for an empty any as well as for another type, so the
    // parameter is mandatory here.
    const auto* param = std::any_cast<CreateParam>(&createParam);
    if (param == nullptr)
        throw core::ArgumentException("TimeAdjustService needs a TimeAdjustService::CreateParam");
    _url = param->Url;
    // The task holds the URL, not the module: it outlives a destroyed module safely.
    ScheduleService::Instance()->AddTask(0, IntervalMs, [url = _url] { AdjustTime(url); });
}

void TimeAdjustService::AdjustTime(const std::string& url) {
    (void)Adjust(url);
}

// Takes the URL by value: the coroutine's own copy stays valid across the awaits, whatever happens
// to the caller's string.
async::Task<> TimeAdjustService::Adjust(std::string url) {
    try {
        const core::HttpResultPtr result = co_await core::HttpUtils::GetAsync(url, {}, TimeoutSeconds);
        if (!result->IsSuccess()) {
            engine::Debug::LogError(
                fmt::format("Request: {0} failed, http code: {1}", url, result->StatusCode()));
            co_return;
        }
        const std::string body = (co_await result->ReadAsStringAsync()).value_or("");
        const int64_t now = core::StringExtension::AsLong(body);
        // Zero counts as a parse failure, so a missing body, read as an empty string, or a literal
        // 0 is not meant to set the clock.
        if (now != 0) {
            engine::Debug::Log("Update server time: " + std::to_string(now));
            core::TimeUtils::UpdateServerTime(now);
        } else {
            engine::Debug::LogError("Parse now failed, time string: " + body);
        }
    } catch (const std::exception& e) {
        engine::Debug::LogException(e);
    }
}

}  // namespace zelk::client
