// Numbers of the built-in launch texts: row n of "Config/Globalization" holds text n.
#pragma once

#include <cstdint>

namespace zelk::client::plugins::globalization {

/// The row numbers of the built-in launch texts, for `Globalizer::GetBuildinGlobalizationText`.
struct BuildinTextId {
    static constexpr int32_t CheckVersion = 1;       ///< Tip while the version is checked.
    static constexpr int32_t LoadConfiguration = 2;  ///< Tip while the configuration loads.
    static constexpr int32_t InitSdk = 3;            ///< Tip while the platform SDK initializes.
    /// Body of the panel that asks for a new application version.
    static constexpr int32_t NewVersionTip = 4;
    static constexpr int32_t Tips = 5;          ///< Title of the launch's panels.
    static constexpr int32_t NetworkError = 6;  ///< Body of the failure panel when no usable answer arrives.
    static constexpr int32_t BtnRetry = 7;      ///< Label of a retry button.
    static constexpr int32_t BtnCancel = 8;     ///< Label of a cancel button.
    static constexpr int32_t BtnConfirm = 9;    ///< Label of a confirm button.
    static constexpr int32_t CheckHotUpdate = 10;  ///< Tip while the hot-update check runs.
    /// A format: the download size in megabytes is {0}.
    static constexpr int32_t HotUpdateConfirm = 11;
    static constexpr int32_t DownloadHotUpdateRes = 12;  ///< Tip while the hot-update content downloads.
    static constexpr int32_t CheckRemoteConfig = 13;     ///< Tip while the remote configuration is requested.
    /// Body of the failure panel when a server answered with a refusal.
    static constexpr int32_t ServerRefused = 14;
    /// Body of the failure panel when the content does not verify.
    static constexpr int32_t ContentNotVerified = 15;
    /// Body of the failure panel when a write failed for lack of space; {0} is the megabytes needed.
    static constexpr int32_t NotEnoughStorage = 16;
    /// Body of the failure panel when the game's code or entry cannot be loaded.
    static constexpr int32_t GameFilesIncomplete = 17;
    /// Body of the failure panel for an error of no other kind.
    static constexpr int32_t LaunchFailed = 18;
    /// Step message while the game's entry loads.
    static constexpr int32_t EnterGame = 19;
};

}  // namespace zelk::client::plugins::globalization
