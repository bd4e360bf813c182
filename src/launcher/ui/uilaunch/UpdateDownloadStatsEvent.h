// The figures of a running download for the launch screen, beside the progress tip: bytes
// done of the total, the transfer rate (0: not known yet) and the estimated time left
// (negative: unknown). An event with no total hides the figures (the download is over).
#pragma once

#include <cstdint>

#include "zelk/client/core/event/IEventMessage.h"

class UpdateDownloadStatsEvent : public zelk::client::IEventMessage {
public:
    int64_t CurrentBytes = 0;   ///< Bytes downloaded so far.
    int64_t TotalBytes = 0;     ///< Bytes of the whole download.
    double BytesPerSecond = 0;  ///< The current transfer rate.
    double SecondsLeft = -1;    ///< Estimated seconds to go; negative when unknown.
};
