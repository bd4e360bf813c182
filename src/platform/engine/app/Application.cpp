/*
 * Keeps one process-wide record of settings and run-time switches behind a mutex, and answers
 * questions about it and the host system. Getters pass through `Locked`, or through `Read` when
 * they need settings with their defaults filled in. `Configure` replaces the whole record, then
 * creates the data folder and reloads the preferences. The mutex is not recursive, so logging and
 * the preference reload run after it is released.
 */
#include "platform/engine/app/Application.h"

#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <spawn.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>

#include <fmt/format.h>

#include "platform/base/DurableFile.h"
#include "platform/engine/app/Debug.h"
#include "platform/engine/app/PlayerPrefs.h"
#include "platform/engine/loop/FrameLoop.h"

extern char** environ;

namespace engine {
namespace {

// Emptiness carries meaning here: no `reachability` means the network interfaces are asked, and an
// empty `deviceId` means it has not been loaded or made since the last `Configure`. While
// `configured` is false, the paths in `settings` may still be empty.
struct State {
    std::mutex mutex;
    bool configured = false;
    ApplicationSettings settings;
    bool runInBackground = false;
    LoadingPriority priority = LoadingPriority::Normal;
    int sleepTimeout = Application::SystemSetting;
    std::optional<InternetReachability> reachability;
    std::vector<std::string> openedUrls;
    std::string deviceId;
};

// A function-local static is built on the first call, even when threads race for it, so it also
// works for callers that run during static initialisation.
State& GetState() {
    static State state;
    return state;
}

std::filesystem::path DefaultDataRoot() {
    // Testing the first character rejects an empty value as well as a relative path, which would
    // make the data folder depend on the current directory.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/')
        return xdg;
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return std::filesystem::path(home) / ".local" / "share";
    }
    return std::filesystem::temp_directory_path();
}

std::filesystem::path ExecutableFolder() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // Both filesystem calls take the error code, so a failed link read falls back to the current
    // directory without throwing.
    return ec ? std::filesystem::current_path(ec) : exe.parent_path();
}

// The order matters: the last two paths build on `builtinFilesPath`, which must be filled first.
// With an executable in /opt/game and nothing set, it becomes /opt/game/data and `resourcesPath`
// becomes /opt/game/data/Resources. Paths that were given are kept.
ApplicationSettings WithDefaults(ApplicationSettings s) {
    if (s.persistentDataPath.empty())
        s.persistentDataPath = DefaultDataRoot() / s.identifier;
    if (s.builtinFilesPath.empty())
        s.builtinFilesPath = ExecutableFolder() / "data";
    if (s.resourcesPath.empty())
        s.resourcesPath = s.builtinFilesPath / "Resources";
    if (s.engineResourcesPath.empty())
        s.engineResourcesPath = s.builtinFilesPath / "engine";
    return s;
}

// The settings, filled with defaults on first use. Caller holds the lock.
const ApplicationSettings& Current(State& state) {
    if (!state.configured) {
        state.settings = WithDefaults(std::move(state.settings));
        state.configured = true;
    }
    return state.settings;
}

// Runs `f` on the state under its lock.
template <class F>
auto Locked(F&& f) {
    // The plain `auto` return type drops references, so the caller gets a copy made while the lock
    // is held. `f` must not call another member that locks, since the same thread would then take
    // the mutex twice.
    auto& state = GetState();
    std::lock_guard lock(state.mutex);
    return f(state);
}

template <class F>
auto Read(F&& f) {
    return Locked([&](State& state) { return f(Current(state)); });
}

bool HasNetworkInterfaceUp() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return false;
    bool up = false;
    for (const ifaddrs* at = list; at != nullptr && !up; at = at->ifa_next) {
        // Interfaces without an address are listed with a null pointer, which must be skipped
        // before the family is read.
        if (at->ifa_addr == nullptr)
            continue;
        const int family = at->ifa_addr->sa_family;
        const unsigned flags = at->ifa_flags;
        // The list also holds link-layer entries, so only IPv4 and IPv6 count. A machine with
        // nothing but loopback running yields false.
        up = (family == AF_INET || family == AF_INET6) && (flags & IFF_UP) && (flags & IFF_RUNNING) &&
             !(flags & IFF_LOOPBACK);
    }
    ::freeifaddrs(list);
    return up;
}

// Only web addresses go to the desktop's opener: other schemes may start arbitrary
// handlers, and an argument starting with '-' would be read as an option.
bool IsWebUrl(std::string_view url) {
    return url.starts_with("https://") || url.starts_with("http://");
}

// Test runs set this, so neither they nor a launcher they start opens a browser.
bool OpenerSuppressed() {
    const char* value = std::getenv("ZELK_NO_URL_OPENER");
    // Any non-empty value suppresses the opener, even "0".
    return value != nullptr && *value != '\0';
}

void SpawnOpener(const std::string& url) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child gets /dev/null for its three standard streams, so it neither reads the
    // application's input nor writes into its output.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string program = "xdg-open";
    std::string argument = url;
    // `argv` needs writable, null-terminated strings, hence the local copies. The URL stays a
    // single argument that no shell interprets.
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        Debug::LogWarning("OpenURL: cannot start xdg-open");
        return;
    }
    // Someone must wait for the child or it stays a zombie after it exits. A detached thread does
    // so without blocking the caller, and takes `pid` by value because this function returns
    // first.
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
}

// Accepts exactly what `NewDeviceId` produces. A stored id followed by a newline has 33 characters
// and is rejected.
bool IsDeviceId(const std::string& text) {
    return text.size() == 32 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

std::string NewDeviceId() {
    std::random_device random;
    std::string id;
    // Four 32-bit values of eight digits each give the 32 that `IsDeviceId` demands. The zero
    // padding keeps the length fixed: 0x1f becomes "0000001f".
    for (int i = 0; i < 4; ++i)
        id += fmt::format("{:08x}", static_cast<uint32_t>(random()));
    return id;
}

}  // namespace

void Application::Configure(ApplicationSettings settings) {
    std::filesystem::path data;
    {
        auto& state = GetState();
        std::lock_guard lock(state.mutex);
        state.settings = WithDefaults(std::move(settings));
        state.configured = true;
        state.runInBackground = false;
        state.priority = LoadingPriority::Normal;
        state.sleepTimeout = SystemSetting;
        state.reachability.reset();
        state.openedUrls.clear();
        // The new data folder may hold a different id, so the cached one is dropped and `DeviceId`
        // looks again.
        state.deviceId.clear();
        data = state.settings.persistentDataPath;
    }
    // A folder that cannot be created is logged, and configuration still completes.
    std::error_code ec;
    std::filesystem::create_directories(data, ec);
    if (ec)
        Debug::LogError("Application: cannot create the data folder " + data.string() + ": " + ec.message());
    PlayerPrefs::Reload();
}

ApplicationSettings Application::Settings() {
    return Read([](const ApplicationSettings& s) { return s; });
}

std::string Application::Version() {
    return Read([](const ApplicationSettings& s) { return s.version; });
}
std::string Application::Identifier() {
    return Read([](const ApplicationSettings& s) { return s.identifier; });
}
bool Application::IsDevelopmentBuild() {
    return Read([](const ApplicationSettings& s) { return s.developmentBuild; });
}
std::filesystem::path Application::PersistentDataPath() {
    return Read([](const ApplicationSettings& s) { return s.persistentDataPath; });
}
std::filesystem::path Application::BuiltinFilesPath() {
    return Read([](const ApplicationSettings& s) { return s.builtinFilesPath; });
}
std::filesystem::path Application::ResourcesPath() {
    return Read([](const ApplicationSettings& s) { return s.resourcesPath; });
}
std::filesystem::path Application::EngineResourcesPath() {
    return Read([](const ApplicationSettings& s) { return s.engineResourcesPath; });
}

bool Application::RunInBackground() {
    return Locked([](State& s) { return s.runInBackground; });
}
void Application::SetRunInBackground(bool run) {
    Locked([&](State& s) { s.runInBackground = run; });
}
LoadingPriority Application::BackgroundLoadingPriority() {
    return Locked([](State& s) { return s.priority; });
}
void Application::SetBackgroundLoadingPriority(LoadingPriority priority) {
    Locked([&](State& s) { s.priority = priority; });
}

int Application::TargetFrameRate() {
    return FrameLoop::TargetFrameRate();
}
void Application::SetTargetFrameRate(int fps) {
    FrameLoop::SetTargetFrameRate(fps);
}

int Application::SleepTimeout() {
    return Locked([](State& s) { return s.sleepTimeout; });
}
void Application::SetSleepTimeout(int seconds) {
    Locked([&](State& s) { s.sleepTimeout = seconds; });
}

InternetReachability Application::Reachability() {
    // The override is copied out first, so the interface scan runs without the lock. `MobileData`
    // can only come from an override.
    if (const auto forced = Locked([](State& s) { return s.reachability; }))
        return *forced;
    return HasNetworkInterfaceUp() ? InternetReachability::LocalNetwork : InternetReachability::NotReachable;
}

void Application::SetReachabilityOverride(std::optional<InternetReachability> reachability) {
    Locked([&](State& s) { s.reachability = reachability; });
}

void Application::OpenURL(std::string_view url) {
    bool useOpener = false;
    {
        auto& state = GetState();
        std::lock_guard lock(state.mutex);
        // Recorded before any check, so `OpenedUrls` also lists addresses that are never handed to
        // the opener.
        state.openedUrls.emplace_back(url);
        useOpener = Current(state).systemUrlOpener;
    }
    Debug::Log(fmt::format("Open URL: {}", url));
    if (!useOpener || OpenerSuppressed())
        return;
    if (!IsWebUrl(url)) {
        Debug::LogWarning(fmt::format("OpenURL: not a web address, not opened: {}", url));
        return;
    }
    SpawnOpener(std::string(url));
}

std::vector<std::string> Application::OpenedUrls() {
    return Locked([](State& s) { return s.openedUrls; });
}

void Application::Quit() {
    (void)PlayerPrefs::Save();  // a failure is logged; quitting goes on
    FrameLoop::Quit();
}

std::string Application::DeviceId() {
    std::string warning;
    std::string id;
    {
        auto& state = GetState();
        // The lock is held across the file read and write, so two threads asking at once cannot
        // create different ids.
        std::lock_guard lock(state.mutex);
        if (state.deviceId.empty()) {
            const auto file = Current(state).persistentDataPath / "device_id";
            // A missing, unreadable or malformed file leads to a new id, which replaces the file's
            // content.
            if (auto text = platformbase::ReadWholeFile(file); text && IsDeviceId(*text)) {
                state.deviceId = *text;
            } else {
                state.deviceId = NewDeviceId();
                // When the write fails, the id still serves until the next `Configure`, but a
                // later run will not find it.
                if (!platformbase::WriteFileAtomically(file, state.deviceId, warning)) {
                    warning = "Application: device id not kept: " + warning;
                }
            }
        }
        id = state.deviceId;
    }
    // Logged outside the lock: log handlers may ask the application again.
    if (!warning.empty())
        Debug::LogWarning(warning);
    return id;
}

std::string Application::OsDescription() {
    utsname names{};
    if (::uname(&names) != 0)
        return "Unknown";
    return fmt::format("{} {} {}", names.sysname, names.release, names.machine);
}

}  // namespace engine
