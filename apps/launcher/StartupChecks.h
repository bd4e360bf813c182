// Checks of what zelk-launcher needs before it starts anything: each returns the one line
// that tells the user what is wrong ("<file>: <reason>"), or nothing when all is well.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

class StartupChecks {
public:
    /// The folder exists (or was just created), is a folder, and a file can be written in it
    /// (a new probe file, opened without following links: a link planted under the probe's
    /// name is removed, never written through).
    static std::optional<std::string> DataFolder(const std::filesystem::path& folder);
    /// The built-in project configuration, if present, is a JSON object whose known
    /// settings have their types (identifiers and versions text, numbers whole, switches
    /// true or false).
    static std::optional<std::string> ProjectConfigFile(const std::filesystem::path& file);
    /// The build settings, if present, are a JSON object of strings.
    static std::optional<std::string> BuildSettingsFile(const std::filesystem::path& file);
};
