// The desktop's answers for the native support class "com.zelk.PlatformTool":
//   getSystemLanguage    language tag from the locale environment (LANGUAGE, LC_ALL,
//                        LC_MESSAGES, LANG; first set wins): "de_DE.UTF-8" -> "de-DE",
//                        Chinese regions get their script ("zh_TW" -> "zh-Hant-TW"),
//                        "C", "POSIX" or nothing -> "en"
//   getSystemCountryCode the locale's region ("DE"), "" without one
//   getSimCountryCode    "" (no SIM card)
//   getCountryName       the region's English name, or the region code when not known
//   JumpToSetting        logged; nothing to open on the desktop
// Any other class or method throws `NativeCallException`.
//
// Thread affinity: may be called from any thread. The environment is read at each call;
// `SetEnvironment` replaces it with fixed values (tests).
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/engine/native/NativeProvider.h"

namespace engine {

class DesktopNativeProvider : public NativeProvider {
public:
    /// The one native class the desktop answers for.
    static constexpr const char* PlatformToolClass = "com.zelk.PlatformTool";

    nlohmann::json CallStatic(const std::string& className, const std::string& method,
                              const nlohmann::json& args) override;

    /// Reads these variables instead of the process environment (absent = unset).
    void SetEnvironment(std::map<std::string, std::string> variables);

    /// The locale name that decides (e.g. "de_DE.UTF-8"), "" when none is set.
    std::string LocaleName() const;
    /// "de_DE.UTF-8" -> "de-DE"; see the header comment.
    static std::string LanguageTag(const std::string& localeName);
    /// "de_DE.UTF-8" -> "DE"; "" without a region.
    static std::string Region(const std::string& localeName);

private:
    std::optional<std::string> Variable(const char* name) const;

    mutable std::mutex _mutex;
    std::optional<std::map<std::string, std::string>> _environment;
};

}  // namespace engine
