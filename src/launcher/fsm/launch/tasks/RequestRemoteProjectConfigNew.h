// The launch task that brings in the remote project configuration (Order 10): an
// enciphered, signed POST to the API gateway; the answer's configuration is deciphered,
// merged into ProjectConfig and its server list split. A series is three attempts one
// second apart; after a failed series a panel offers a new series (with a fresh time and
// signature) or quitting. The task completes with true once, on the first success, and
// never with false.
//
// The request body is {"version":1,"proj_id":10,"param":Base64(AES(parameters))}; the
// parameters carry "sign", the MD5 of their values and the signing key (see
// `BuildParameters`). The answer is {"code":0,"data":Base64(AES(configuration JSON))}.
//
// Thread affinity: main thread only; the waits are asynchronous.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "async/Task.h"
#include "launcher/fsm/launch/LaunchFailure.h"
#include "launcher/fsm/launch/LaunchTaskOrder.h"
#include "zelk/core/tasks/ITask.h"

class RequestRemoteProjectConfigNew : public zelk::core::ITask,
                                      public std::enable_shared_from_this<RequestRemoteProjectConfigNew> {
public:
    /// A task that posts to `url` (the gateway address), enciphers with `secretKey`, signs with `signKey` and
    /// begins its log lines with `logPrefix`.
    RequestRemoteProjectConfigNew(std::string logPrefix, std::string url, std::string secretKey,
                                  std::string signKey);

    int Order() const override { return LaunchTaskOrder::RequestRemoteProjectConfig; }
    /// Runs request series until one succeeds, then completes with true; never completes with false (quitting
    /// from the panel ends the application).
    async::Task<bool> Run() override;
    /// One series of up to three attempts; completes `completion` on success, else posts
    /// the retry panel. The task must be owned by a shared_ptr (the panel keeps it).
    async::Task<> DoRequest(async::Promise<> completion);

    /// The request parameters for a query time (Unix seconds), signature included.
    nlohmann::ordered_json BuildParameters(int64_t queryTime) const;
    /// The request body for the parameters.
    std::string BuildBody(const nlohmann::ordered_json& parameters) const;

private:
    async::Task<> Attempt(const std::string& body, LaunchFailure& failure);

    std::string _logPrefix;
    std::string _url;
    std::string _secretKey;
    std::string _signKey;
};
