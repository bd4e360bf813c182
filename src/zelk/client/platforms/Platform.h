// The device platform bridge: questions to the device (language, country, operating
// system, device id) and commands (open the system settings, quit). Most answers come
// from the native support class "com.zelk.PlatformTool" through the engine's native
// bridge; the iOS-only operations answer fixed values.
//
//   std::string lang = Platform::GetSystemLanguage();   // "en-GB"
//   std::string os = Platform::GetOs();                  // "Linux"
//
// Failures: a native call that fails raises the bridge's NativeCallException to the
// caller. Thread safety: the native calls may run on any thread; `Quit` belongs to the
// main thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zelk::client::platforms {

class Platform {
public:
    static constexpr const char* NativeClass = "com.zelk.PlatformTool";

    static std::string GetSystemLanguage();
    /// The configuration's "region" when it is not empty (no native call), else the
    /// device's country code.
    static std::string GetCountryCode();
    static std::string GetSimCountryCode();
    static std::string GetCountryName();
    /// Opens the application's page in the system settings.
    static void JumpToSetting();
    static std::string GetDeviceId();
    /// "iOS", "Android", "Windows", "Mac", "Linux" or "Unknown", from the engine's
    /// operating-system description.
    static std::string GetOs();
    /// The same test over any description text.
    static std::string OsName(std::string_view description);

    static bool IsWechatInstalled() { return true; }
    static void RequireIDFA() {}
    static int32_t GetIDFAAuthorizationStatus() { return 0; }
    static std::string GetIDFA() { return "null"; }
    static void JumpToIDFASetting() {}

    static void Quit();
};

}  // namespace zelk::client::platforms
