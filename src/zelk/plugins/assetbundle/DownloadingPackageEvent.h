// Posted by HotfixAssetPackages while packages download. The current values count
// everything downloaded so far over all packages (a later package starts at the bytes
// and files of those before it).
#pragma once

#include <cstdint>

#include "zelk/client/core/event/IEventMessage.h"

namespace zelk::client::plugins::assetbundle {

class DownloadingPackageEvent : public IEventMessage {
public:
    DownloadingPackageEvent() = default;
    /// The totals over all packages and what of them has arrived so far.
    DownloadingPackageEvent(int32_t totalDownloadCount, int32_t currentDownloadCount,
                            int64_t totalDownloadBytes, int64_t currentDownloadBytes)
        : TotalDownloadCount(totalDownloadCount),
          CurrentDownloadCount(currentDownloadCount),
          TotalDownloadBytes(totalDownloadBytes),
          CurrentDownloadBytes(currentDownloadBytes) {}

    int32_t TotalDownloadCount = 0;    ///< Files to download in all packages.
    int32_t CurrentDownloadCount = 0;  ///< Files downloaded so far.
    int64_t TotalDownloadBytes = 0;    ///< Their bytes.
    int64_t CurrentDownloadBytes = 0;  ///< Bytes downloaded so far.
};

}  // namespace zelk::client::plugins::assetbundle
