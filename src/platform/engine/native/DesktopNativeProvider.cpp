/*
 * Answers the platform tool's calls on the desktop from the locale settings. `CallStatic` gets one
 * locale name from `LocaleName`, which looks through the variables by priority, and `Split` breaks
 * it into the language and region from which the answers are built. Variables come from the
 * process environment until `SetEnvironment` installs a fixed map. The mutex guards that map,
 * while the parsing helpers work on their arguments alone.
 */
#include "platform/engine/native/DesktopNativeProvider.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <utility>

#include "platform/engine/app/Debug.h"

namespace engine {
namespace {

struct LocaleParts {
    std::string language;  // lower case, "" for the C locale
    std::string region;    // upper case, may be empty
};

// "de_DE.UTF-8@euro" -> {"de", "DE"}; "C", "POSIX" and "" -> {}.
LocaleParts Split(const std::string& localeName) {
    std::string name = localeName.substr(0, localeName.find_first_of(".@"));
    // Tested after the encoding is cut off, so "C.UTF-8" counts as the C locale too.
    if (name == "C" || name == "POSIX")
        return {};
    // Both separators are accepted, so "de_DE" and "de-DE" give the same parts. Without one, the
    // whole name is the language and the region stays empty.
    const auto cut = name.find_first_of("_-");
    LocaleParts parts{name.substr(0, cut), cut == std::string::npos ? std::string() : name.substr(cut + 1)};
    // The lambdas take `unsigned char` because `tolower`, `toupper` and `isalpha` are undefined
    // for negative values, which a plain `char` can hold.
    std::transform(parts.language.begin(), parts.language.end(), parts.language.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::transform(parts.region.begin(), parts.region.end(), parts.region.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    const auto isAlpha = [](const std::string& s) {
        return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isalpha(c) != 0; });
    };
    if (!isAlpha(parts.language))
        return {};
    // An unusable region does not discard the language: "es_419" becomes {"es", ""}, whereas a
    // language with other characters than letters voids the whole name.
    if (!isAlpha(parts.region))
        parts.region.clear();
    return parts;
}

// Chinese regions name their script, as device language tags do.
std::string ChineseScript(const std::string& region) {
    if (region == "TW" || region == "HK" || region == "MO")
        return "Hant";
    if (region == "CN" || region == "SG")
        return "Hans";
    // For other regions the tag simply has no script part: "zh_MY" becomes "zh-MY".
    return {};
}

// Expects the upper-case code that `Split` produces, since the comparison is exact. A code outside
// the table comes back unchanged, and so does an empty one.
std::string CountryName(const std::string& code) {
    static const std::pair<const char*, const char*> names[] = {
        {"AR", "Argentina"},      {"AU", "Australia"}, {"BR", "Brazil"},        {"CA", "Canada"},
        {"CN", "China"},          {"DE", "Germany"},   {"ES", "Spain"},         {"FR", "France"},
        {"GB", "United Kingdom"}, {"HK", "Hong Kong"}, {"ID", "Indonesia"},     {"IL", "Israel"},
        {"IN", "India"},          {"IT", "Italy"},     {"JP", "Japan"},         {"KR", "South Korea"},
        {"MO", "Macao"},          {"MX", "Mexico"},    {"MY", "Malaysia"},      {"PH", "Philippines"},
        {"PT", "Portugal"},       {"RU", "Russia"},    {"SG", "Singapore"},     {"TH", "Thailand"},
        {"TR", "Turkey"},         {"TW", "Taiwan"},    {"US", "United States"}, {"VN", "Vietnam"},
    };
    for (const auto& [c, name] : names) {
        if (code == c)
            return name;
    }
    return code;
}

}  // namespace

nlohmann::json DesktopNativeProvider::CallStatic(const std::string& className, const std::string& method,
                                                 const nlohmann::json& args) {
    if (className != PlatformToolClass)
        throw NativeCallException("unknown native class " + className);
    const std::string locale = LocaleName();
    if (method == "getSystemLanguage")
        return LanguageTag(locale);
    if (method == "getSystemCountryCode")
        return Region(locale);
    if (method == "getSimCountryCode")
        return "";
    if (method == "getCountryName")
        return CountryName(Region(locale));
    if (method == "JumpToSetting") {
        Debug::Log("JumpToSetting: the desktop has no settings page for the application");
        // A JSON null, which suits callers that ignore the result; asking
        // `NativeBridge::CallStatic` for a string here would throw.
        return nullptr;
    }
    throw NativeCallException("unknown native method " + className + "." + method);
}

void DesktopNativeProvider::SetEnvironment(std::map<std::string, std::string> variables) {
    std::lock_guard lock(_mutex);
    // From now on the process environment is no longer consulted. An empty map therefore means
    // that nothing is set, which makes the language "en" and the region "".
    _environment = std::move(variables);
}

std::optional<std::string> DesktopNativeProvider::Variable(const char* name) const {
    std::lock_guard lock(_mutex);
    if (_environment) {
        const auto it = _environment->find(name);
        // Returns a copy, so the caller can use the value after the lock is released.
        return it == _environment->end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

std::string DesktopNativeProvider::LocaleName() const {
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        auto value = Variable(name);
        // A variable that is set but empty counts as unset: with LANGUAGE="" and
        // LANG="fr_FR.UTF-8" the search goes on to LANG.
        if (!value || value->empty())
            continue;
        // LANGUAGE is a list of preferences: "de_DE:en".
        return value->substr(0, value->find(':'));
    }
    return {};
}

std::string DesktopNativeProvider::LanguageTag(const std::string& localeName) {
    const LocaleParts parts = Split(localeName);
    if (parts.language.empty())
        return "en";
    if (parts.region.empty())
        return parts.language;
    // Only Chinese gets a script: "zh_SG.UTF-8" splits into "zh" and "SG", finds "Hans" and
    // becomes "zh-Hans-SG".
    const std::string script = parts.language == "zh" ? ChineseScript(parts.region) : std::string();
    return parts.language + (script.empty() ? "" : "-" + script) + "-" + parts.region;
}

std::string DesktopNativeProvider::Region(const std::string& localeName) {
    return Split(localeName).region;
}

}  // namespace engine
