/*
 * Answers device questions from three sources: the native support class, the engine's application
 * object and, for the country code alone, the project configuration. Native questions that return
 * text share one helper, while `JumpToSetting` calls the bridge directly because it expects no
 * answer.
 */
#include "zelk/client/platforms/Platform.h"

#include "platform/engine/app/Application.h"
#include "platform/engine/native/NativeBridge.h"
#include "zelk/client/core/config/ProjectConfig.h"

namespace zelk::client::platforms {

namespace {

std::string CallNative(std::string_view method) {
    return engine::NativeBridge::CallStatic<std::string>(Platform::NativeClass, method);
}

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

}  // namespace

std::string Platform::GetSystemLanguage() {
    return CallNative("getSystemLanguage");
}

// The configured region affects this answer only; `GetSimCountryCode` and `GetCountryName` still
// ask the device, so they may name a different country.
std::string Platform::GetCountryCode() {
    std::string region = ProjectConfig::GetConfig<std::string>("region", "");
    if (!region.empty())
        return region;
    return CallNative("getSystemCountryCode");
}

std::string Platform::GetSimCountryCode() {
    return CallNative("getSimCountryCode");
}

std::string Platform::GetCountryName() {
    return CallNative("getCountryName");
}

void Platform::JumpToSetting() {
    engine::NativeBridge::CallStatic(NativeClass, "JumpToSetting");
}

std::string Platform::GetDeviceId() {
    return engine::Application::DeviceId();
}

std::string Platform::GetOs() {
    return OsName(engine::Application::OsDescription());
}

// The match is case-sensitive and the first hit wins, so order matters: "Linux; Android 14" gives
// "Android" because that test comes before "Linux", and "iPhone; like Mac OS X" gives "iOS", not
// "Mac".
std::string Platform::OsName(std::string_view description) {
    if (Contains(description, "iPhone") || Contains(description, "iPad") || Contains(description, "iOS"))
        return "iOS";
    if (Contains(description, "Android"))
        return "Android";
    if (Contains(description, "Windows"))
        return "Windows";
    if (Contains(description, "Mac"))
        return "Mac";
    if (Contains(description, "Linux"))
        return "Linux";
    return "Unknown";
}

void Platform::Quit() {
    engine::Application::Quit();
}

}  // namespace zelk::client::platforms
