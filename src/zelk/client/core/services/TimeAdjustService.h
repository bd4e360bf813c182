// `TimeAdjustService`: keeps the framework's clock (`TimeUtils`) in step with the game
// server. Every two minutes of server-adjusted time it GETs the server's current time
// (decimal Unix milliseconds) from the configured URL and stores the offset to the
// device clock. Needs the `ScheduleService`, which runs its repeating task.
//
//   TimeAdjustService::CreateParam param;
//   param.Url = "https://time.example.test/now";
//   Engine::CreateModule<TimeAdjustService>(param);
//
// Failures (no answer, an error status, a body that is not a number, or 0) go to the
// engine's log and keep the previous offset; the next run tries again. Runs are not
// serialised. The repeating task lives as long as the schedule service: destroying only
// this module does not stop it.
//
// Thread affinity: main thread only; the schedule service runs each adjustment, whose
// continuations return to the main thread.
#pragma once

#include <any>
#include <string>

#include "async/Task.h"
#include "zelk/client/core/module/IModule.h"

namespace zelk::client {

class TimeAdjustService : public IModule {
public:
    /// The module's creation parameter: where the server time comes from.
    class CreateParam {
    public:
        /// The server-time endpoint.
        std::string Url;
    };

    /// Throws "TimeAdjustService depends on ScheduleService" without a schedule service,
    /// and ArgumentException when `createParam` is not a `CreateParam`.
    void OnCreate(const std::any& createParam) override;
    void OnUpdate() override {}
    void OnDestroy() override {}

private:
    /// One adjustment, started detached.
    static void AdjustTime(const std::string& url);
    static async::Task<> Adjust(std::string url);

    std::string _url;
};

}  // namespace zelk::client
