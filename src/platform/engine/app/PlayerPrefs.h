// Player preferences: small typed values (strings, ints, floats) by key, kept in memory and
// written to one file in the persistent data folder by `Save` (and by `Application::Quit`).
//
//   engine::PlayerPrefs::SetInt("Language", 2);
//   if (!engine::PlayerPrefs::Save()) { ... }          // logged already
//   auto v = engine::PlayerPrefs::GetString("__GameVersion");
//
// Each key holds one value of one type; a getter of another type returns its default. The
// file is JSON; `Save` writes a temporary file, flushes it to the disk and renames it over
// the old one, so a crash or a failure mid-save leaves the previous values readable.
// The values are loaded from `FilePath()` on first use and again after
// `Application::Configure` changes the data folder.
//
// Thread affinity: every member may be called from any thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace engine {

class PlayerPrefs {
public:
    /// Stores a string under `key`, replacing any value of any type; kept in memory until `Save`.
    static void SetString(std::string_view key, std::string_view value);
    /// The string under `key`; `defaultValue` when the key is absent or holds another type.
    static std::string GetString(std::string_view key, std::string_view defaultValue = {});
    /// Stores an int under `key`, replacing any value of any type; kept in memory until `Save`.
    static void SetInt(std::string_view key, int value);
    /// The int under `key`; `defaultValue` when the key is absent or holds another type.
    static int GetInt(std::string_view key, int defaultValue = 0);
    /// Stores a float under `key`, replacing any value of any type; kept in memory until `Save`.
    static void SetFloat(std::string_view key, float value);
    /// The float under `key`; `defaultValue` when the key is absent or holds another type.
    static float GetFloat(std::string_view key, float defaultValue = 0.0f);

    /// True when `key` holds a value of any type.
    static bool HasKey(std::string_view key);
    /// Removes `key` and its value; an absent key does nothing. Unsaved until `Save`.
    static void DeleteKey(std::string_view key);
    /// Removes every key. Unsaved until `Save`.
    static void DeleteAll();

    /// Writes every value to `FilePath()` when something changed since the last load or
    /// save. False (and an error in the engine's log) when the file could not be written;
    /// the file on disk then keeps its previous content and the changes stay unsaved.
    [[nodiscard]] static bool Save();
    /// Drops unsaved changes and reads the file again.
    static void Reload();

    /// "<persistent data path>/prefs.json".
    static std::filesystem::path FilePath();
};

}  // namespace engine
