// The older remote configuration task (Order 10), kept for builds whose gateway speaks
// the plain form; the launch uses RequestRemoteProjectConfigNew. One GET with a signed
// query; on "code" 0 the whole answer object is merged into ProjectConfig and its server
// list split. Attempts, the retry panel and the completion are those of the new form.
//
// The query is "?publish=&platform=&os=&channel=&game_version=&time=&sign=&develop=0&
// app_version=&identifier=&force_white_list=0" with values as they are (not escaped);
// sign = MD5(platform + os + channel + game major version + time + signing key).
//
// Thread affinity: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "async/Task.h"
#include "launcher/fsm/launch/LaunchFailure.h"
#include "launcher/fsm/launch/LaunchTaskOrder.h"
#include "zelk/core/tasks/ITask.h"

class RequestRemoteProjectConfig : public zelk::core::ITask,
                                   public std::enable_shared_from_this<RequestRemoteProjectConfig> {
public:
    /// A task that asks `url` (the gateway address without query) and signs with `signKey`.
    RequestRemoteProjectConfig(std::string url, std::string signKey);

    int Order() const override { return LaunchTaskOrder::RequestRemoteProjectConfig; }
    /// Runs request series until one succeeds, then completes with true; never completes with false (quitting
    /// from the panel ends the application).
    async::Task<bool> Run() override;
    /// One series of up to three attempts (see RequestRemoteProjectConfigNew::DoRequest).
    async::Task<> DoRequest(async::Promise<> completion);

    /// The request address for a time (server-adjusted Unix seconds).
    std::string BuildUrl(int64_t time) const;

private:
    async::Task<> Attempt(const std::string& url, LaunchFailure& failure);

    std::string _url;
    std::string _signKey;
};
