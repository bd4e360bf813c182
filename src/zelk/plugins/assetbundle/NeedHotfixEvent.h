// Posted by HotfixAssetPackages after the version and manifest checks: what all packages
// still need to download (also posted when both are 0).
#pragma once

#include <cstdint>

#include "zelk/client/core/event/IEventMessage.h"

namespace zelk::client::plugins::assetbundle {

class NeedHotfixEvent : public IEventMessage {
public:
    NeedHotfixEvent() = default;
    /// What all packages still need: files and their bytes.
    NeedHotfixEvent(int64_t totalDownloadCount, int64_t totalDownloadBytes)
        : TotalDownloadCount(totalDownloadCount), TotalDownloadBytes(totalDownloadBytes) {}

    int64_t TotalDownloadCount = 0;  ///< Files missing in all packages.
    int64_t TotalDownloadBytes = 0;  ///< Their bytes.
};

}  // namespace zelk::client::plugins::assetbundle
