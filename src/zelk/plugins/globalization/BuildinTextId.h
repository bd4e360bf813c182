// Numbers of the built-in launch texts: row n of "Config/Globalization" holds text n.
#pragma once

#include <cstdint>

namespace zelk::client::plugins::globalization {

struct BuildinTextId {
    static constexpr int32_t CheckVersion = 1;
    static constexpr int32_t LoadConfiguration = 2;
    static constexpr int32_t InitSdk = 3;
    static constexpr int32_t NewVersionTip = 4;
    static constexpr int32_t Tips = 5;
    static constexpr int32_t NetworkError = 6;
    static constexpr int32_t BtnRetry = 7;
    static constexpr int32_t BtnCancel = 8;
    static constexpr int32_t BtnConfirm = 9;
    static constexpr int32_t CheckHotUpdate = 10;
    /// A format: the download size in megabytes is {0}.
    static constexpr int32_t HotUpdateConfirm = 11;
    static constexpr int32_t DownloadHotUpdateRes = 12;
    static constexpr int32_t CheckRemoteConfig = 13;
};

}  // namespace zelk::client::plugins::globalization
