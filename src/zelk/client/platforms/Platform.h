// The device platform bridge: questions to the device (language, country, operating
// system, device id) and commands (open the system settings, quit). Most answers come
// from the native support class "com.zelk.PlatformTool" through the engine's native
// bridge; the iOS-only operations answer fixed values.
//
//   std::string lang = Platform::GetSystemLanguage();   // "en-GB"
//   std::string os = Platform::GetOs();                  // "Linux"
//
// Failures: a native call that fails raises the bridge's NativeCallException to the
// caller. Thread affinity: the native calls may run on any thread; `Quit` belongs to the
// main thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zelk::client::platforms {

class Platform {
public:
    /// The native support class every native call goes to.
    static constexpr const char* NativeClass = "com.zelk.PlatformTool";

    /// The device's language tag ("en-GB", "zh-Hant-TW"), from the native "getSystemLanguage".
    static std::string GetSystemLanguage();
    /// The configuration's "region" when it is not empty (no native call), else the
    /// device's country code.
    static std::string GetCountryCode();
    /// The SIM card's country code, "" without a SIM card; from the native "getSimCountryCode".
    static std::string GetSimCountryCode();
    /// The device region's name ("Germany"), from the native "getCountryName".
    static std::string GetCountryName();
    /// Opens the application's page in the system settings.
    static void JumpToSetting();
    /// The engine's device id: 32 hex digits, created once per data folder. No native call.
    static std::string GetDeviceId();
    /// "iOS", "Android", "Windows", "Mac", "Linux" or "Unknown", from the engine's
    /// operating-system description.
    static std::string GetOs();
    /// The same test over any description text.
    static std::string OsName(std::string_view description);

    /// Always true: the desktop has no such check to make.
    static bool IsWechatInstalled() { return true; }
    /// An iOS-only request for the advertising identifier; does nothing here.
    static void RequireIDFA() {}
    /// An iOS-only status; always 0 here.
    static int32_t GetIDFAAuthorizationStatus() { return 0; }
    /// An iOS-only identifier; always "null" here.
    static std::string GetIDFA() { return "null"; }
    /// An iOS-only settings page; does nothing here.
    static void JumpToIDFASetting() {}

    /// Saves the player preferences and ends the application after the current frame. Main thread only.
    static void Quit();
};

}  // namespace zelk::client::platforms
