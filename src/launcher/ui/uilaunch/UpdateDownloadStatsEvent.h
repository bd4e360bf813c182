// The figures of a running download for the launch screen, beside the progress tip: bytes
// done of the total, the transfer rate and the estimated time left (negative: unknown).
#pragma once

#include <cstdint>

#include "zelk/client/core/event/IEventMessage.h"

class UpdateDownloadStatsEvent : public zelk::client::IEventMessage {
public:
    int64_t CurrentBytes = 0;
    int64_t TotalBytes = 0;
    double BytesPerSecond = 0;
    double SecondsLeft = -1;
};
