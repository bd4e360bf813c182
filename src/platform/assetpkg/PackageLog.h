// `PackageLog`: where the package system's own log lines go (a cached file found damaged
// and fetched again, a load from a package that could not start). The layer knows no
// engine log; the application installs a sink that forwards to its log, and until then
// lines go to standard error.
//
//   assetpkg::PackageLog::SetSink([](assetpkg::PackageLog::Level level, const std::string& line) {...});
//   assetpkg::PackageLog::Write(assetpkg::PackageLog::Level::Warning, "bundle x is damaged");
//
// Thread affinity: any thread; the sink is called on the writing thread, one line at a time.
#pragma once

#include <functional>
#include <string>

namespace assetpkg {

class PackageLog {
public:
    /// How severe a line is.
    enum class Level { Info, Warning, Error };
    /// Receives each line with its level.
    using Sink = std::function<void(Level level, const std::string& line)>;

    /// Sends later lines to `sink`; empty: back to standard error.
    static void SetSink(Sink sink);
    /// Writes one line.
    static void Write(Level level, const std::string& line);
};

}  // namespace assetpkg
