// Application settings and facts: version, identifier, development-build flag, the data
// and built-in files folders, run-in-background, background loading priority, target frame
// rate, sleep timeout, internet reachability, URL opener, quit, device id and the
// operating-system description.
//
//   engine::ApplicationSettings s;
//   s.version = "1.2.3";
//   s.persistentDataPath = dir / "data";
//   engine::Application::Configure(s);                   // at start, before anything reads them
//   if (engine::Application::Reachability() == engine::InternetReachability::MobileData) ...
//
// Thread affinity: every member may be called from any thread, except the target frame
// rate (main thread, as `FrameLoop`). `Configure` should run at start, before other
// threads read the settings.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class InternetReachability : int {
    NotReachable = 0,
    MobileData = 1,
    LocalNetwork = 2,
};

/// Priority of background loading work against the frame (recorded; the desktop engine
/// loads on the main thread between frames).
enum class LoadingPriority : int {
    Low = 0,
    BelowNormal = 1,
    Normal = 2,
    High = 4,
};

/// What `Application::Configure` sets; empty paths are filled in with the defaults each field names.
struct ApplicationSettings {
    std::string version = "1.0.0";  ///< The application (package) version, as `Version()` answers it.
    std::string identifier = "com.zelk.game";  ///< Reverse-domain identifier; names the default data folder.
    /// A development build (`IsDevelopmentBuild()`): content updates and similar checks are skipped.
    bool developmentBuild = false;
    /// Writable folder for preferences, logs and caches. Empty: "$XDG_DATA_HOME/<identifier>"
    /// (or "~/.local/share/<identifier>"). Created by `Configure`.
    std::filesystem::path persistentDataPath;
    /// Read-only files shipped with the application. Empty: "<executable folder>/data".
    std::filesystem::path builtinFilesPath;
    /// Root of the built-in resources (`Resources::Load`). Empty: "<builtinFilesPath>/Resources".
    std::filesystem::path resourcesPath;
    /// Root of the engine's own resources (debug overlay templates). Empty:
    /// "<builtinFilesPath>/engine".
    std::filesystem::path engineResourcesPath;
    /// Let `OpenURL` start the desktop's URL opener. Off by default; ignored while the
    /// environment variable ZELK_NO_URL_OPENER is set (every test binary sets it).
    bool systemUrlOpener = false;
};

class Application {
public:
    /// Replaces every setting (defaults filled in), creates the data folder and reloads the
    /// player preferences from it. Run-time switches (run in background, priority, sleep
    /// timeout, reachability override) go back to their defaults too.
    static void Configure(ApplicationSettings settings);
    /// The settings as configured, with defaults filled in.
    static ApplicationSettings Settings();

    /// The configured application version ("1.0.0" before `Configure`).
    static std::string Version();
    /// The configured identifier ("com.zelk.game" before `Configure`).
    static std::string Identifier();
    /// True for a development build, as configured.
    static bool IsDevelopmentBuild();
    /// The writable data folder, defaults filled in (see ApplicationSettings::persistentDataPath).
    static std::filesystem::path PersistentDataPath();
    /// The read-only built-in files folder, defaults filled in.
    static std::filesystem::path BuiltinFilesPath();
    /// The root of the built-in resources, defaults filled in.
    static std::filesystem::path ResourcesPath();
    /// The root of the engine's own resources, defaults filled in.
    static std::filesystem::path EngineResourcesPath();

    /// Whether the application asked to keep running while in the background; false after `Configure`.
    /// Recorded only: the desktop engine always runs.
    static bool RunInBackground();
    /// Records the run-in-background wish until the next `Configure`.
    static void SetRunInBackground(bool run);
    /// The recorded background loading priority; Normal after `Configure`.
    static LoadingPriority BackgroundLoadingPriority();
    /// Records the background loading priority until the next `Configure`.
    static void SetBackgroundLoadingPriority(LoadingPriority priority);

    /// Forwarded to `FrameLoop`; 0 or less runs unpaced.
    static int TargetFrameRate();
    /// Sets the frame loop's pace in frames per second; 0 or less runs unpaced. Main thread only.
    static void SetTargetFrameRate(int fps);

    /// Seconds without input before the screen may dim; `NeverSleep` keeps it on.
    static constexpr int NeverSleep = -1;
    /// Leaves screen dimming to the system's setting (the default).
    static constexpr int SystemSetting = -2;
    /// The recorded sleep timeout: seconds, `NeverSleep` or `SystemSetting` (the default after `Configure`).
    /// Recorded only: the desktop engine never dims a screen.
    static int SleepTimeout();
    /// Records the sleep timeout (seconds, `NeverSleep` or `SystemSetting`) until the next `Configure`.
    static void SetSleepTimeout(int seconds);

    /// On the desktop: `LocalNetwork` while a non-loopback network interface is up with an
    /// address, else `NotReachable`. An override (tests, tools) answers instead.
    static InternetReachability Reachability();
    /// Makes `Reachability()` answer `reachability` until the next `Configure`; nullopt removes the override.
    static void SetReachabilityOverride(std::optional<InternetReachability> reachability);

    /// Records and logs the URL; with `systemUrlOpener` also hands http(s) URLs to the
    /// desktop's opener as one argument (no shell). Returns at once.
    static void OpenURL(std::string_view url);
    /// Every URL given to `OpenURL` since `Configure`, oldest first.
    static std::vector<std::string> OpenedUrls();

    /// Saves the player preferences and asks the frame loop to stop after this frame.
    static void Quit();

    /// A random identifier created once per data folder and kept in it (32 hex digits).
    static std::string DeviceId();
    /// The operating system as "<name> <release> <machine>", e.g. "Linux 6.1.0-13-amd64 x86_64".
    static std::string OsDescription();
};

}  // namespace engine
