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
    DownloadingPackageEvent(int32_t totalDownloadCount, int32_t currentDownloadCount,
                            int64_t totalDownloadBytes, int64_t currentDownloadBytes)
        : TotalDownloadCount(totalDownloadCount),
          CurrentDownloadCount(currentDownloadCount),
          TotalDownloadBytes(totalDownloadBytes),
          CurrentDownloadBytes(currentDownloadBytes) {}

    int32_t TotalDownloadCount = 0;
    int32_t CurrentDownloadCount = 0;
    int64_t TotalDownloadBytes = 0;
    int64_t CurrentDownloadBytes = 0;
};

}  // namespace zelk::client::plugins::assetbundle
