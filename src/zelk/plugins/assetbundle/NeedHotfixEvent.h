// Posted by HotfixAssetPackages after the version and manifest checks: what all packages
// still need to download (also posted when both are 0).
#pragma once

#include <cstdint>

#include "zelk/client/core/event/IEventMessage.h"

namespace zelk::client::plugins::assetbundle {

class NeedHotfixEvent : public IEventMessage {
public:
    NeedHotfixEvent() = default;
    NeedHotfixEvent(int64_t totalDownloadCount, int64_t totalDownloadBytes)
        : TotalDownloadCount(totalDownloadCount), TotalDownloadBytes(totalDownloadBytes) {}

    int64_t TotalDownloadCount = 0;  // files missing in all packages
    int64_t TotalDownloadBytes = 0;  // their bytes
};

}  // namespace zelk::client::plugins::assetbundle
