/*
 * Tests the data folder by writing to it and the two built-in JSON files by parsing them. A result
 * is one printable line, or nullopt for success; main turns a line into exit status 1. `ReadJson`
 * does the shared file work and tells three cases apart: an error, a missing file (a null value)
 * and an object. A missing file passes both file checks.
 */
#include "StartupChecks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

#include <nlohmann/json.hpp>

namespace {

// Integers are tested before numbers in general because an integer is both: 3 is "a whole number",
// 3.5 is "a number". An object is what remains at the end.
std::string TypeName(const nlohmann::json& value) {
    if (value.is_number_integer())
        return "a whole number";
    if (value.is_number())
        return "a number";
    if (value.is_string())
        return "text";
    if (value.is_boolean())
        return "true or false";
    if (value.is_null())
        return "null";
    if (value.is_array())
        return "a list";
    return "an object";
}

// Reads a JSON file; nullopt with `error` set when it cannot be read or parsed, a null
// JSON value when it does not exist.
std::optional<nlohmann::json> ReadJson(const std::filesystem::path& file, std::string& error) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec))
        return nlohmann::json();
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = file.string() + ": cannot be read";
        return std::nullopt;
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    try {
        auto doc = nlohmann::json::parse(text);
        // A file that holds just null is refused here, so a null result from this function means
        // that the file is missing.
        if (!doc.is_object()) {
            error = file.string() + ": must hold a JSON object, not " + TypeName(doc);
            return std::nullopt;
        }
        return doc;
    } catch (const nlohmann::json::parse_error& e) {
        error = file.string() + ": not valid JSON (" + e.what() + ")";
        return std::nullopt;
    }
}

}  // namespace

std::optional<std::string> StartupChecks::DataFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    // `ec` is not the verdict, `is_directory` is: a folder that already exists is no error. The
    // code is kept to give the reason in the message.
    std::filesystem::create_directories(folder, ec);
    if (!std::filesystem::is_directory(folder)) {
        return "cannot use the data folder " + folder.string() + ": " +
               (ec ? ec.message() : std::string("it is not a folder"));
    }
    // The probe is created new and never through a link: a link planted under its name
    // (or a leftover file) is removed, not written through.
    const auto probe = folder / ".zelk-write-test";
    const auto unwritable = [&] {
        return "cannot use the data folder " + folder.string() + ": it cannot be written";
    };
    int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // There is one second try, and only if the old entry could be removed. A folder of that name
    // cannot be unlinked, so `fd` stays negative and the check fails.
    if (fd < 0 && errno == EEXIST && ::unlink(probe.c_str()) == 0)
        fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return unwritable();
    // A file can often be created on a full disk, so two bytes are written as well. `close` is
    // checked because some file systems report a failed write only then.
    const bool written = ::write(fd, "ok", 2) == 2;
    const bool closed = ::close(fd) == 0;
    ::unlink(probe.c_str());
    if (!written || !closed)
        return unwritable();
    return std::nullopt;
}

std::optional<std::string> StartupChecks::ProjectConfigFile(const std::filesystem::path& file) {
    std::string error;
    const auto doc = ReadJson(file, error);
    if (!doc)
        return error;
    enum class Kind { Text, Whole, Switch };
    // Keys outside this table are not checked, so a new setting passes with a value of another
    // type until it is listed here.
    static const std::pair<const char*, Kind> kKnown[] = {
        {"game_id", Kind::Whole},           {"product_id", Kind::Text},
        {"publish_id", Kind::Text},         {"platform_id", Kind::Text},
        {"channel_id", Kind::Text},         {"major_version", Kind::Text},
        {"minor_version", Kind::Text},      {"version", Kind::Text},
        {"bundle_code", Kind::Whole},       {"pack_id", Kind::Whole},
        {"iap_enable", Kind::Switch},       {"hot_fix", Kind::Text},
        {"force_update", Kind::Text},       {"force_update_version", Kind::Text},
        {"hot_fix_pop_limit", Kind::Whole}, {"server_list", Kind::Text},
    };
    for (const auto& [key, kind] : kKnown) {
        // For a missing file the document is null; `find` then yields `end()` for each key and the
        // check passes.
        const auto it = doc->find(key);
        if (it == doc->end())
            continue;
        // 7.0 is parsed as floating point, so it fails a Whole setting. A version given as 3
        // instead of "3" is reported as: "version" must be text, not a whole number.
        const bool ok = kind == Kind::Text    ? it->is_string()
                        : kind == Kind::Whole ? it->is_number_integer()
                                              : it->is_boolean();
        if (!ok) {
            const char* wanted = kind == Kind::Text    ? "text"
                                 : kind == Kind::Whole ? "a whole number"
                                                       : "true or false";
            return file.string() + ": \"" + key + "\" must be " + wanted + ", not " + TypeName(*it);
        }
    }
    return std::nullopt;
}

std::optional<std::string> StartupChecks::BuildSettingsFile(const std::filesystem::path& file) {
    std::string error;
    const auto doc = ReadJson(file, error);
    if (!doc)
        return error;
    if (doc->is_null())
        return std::nullopt;
    // There is no list of known keys here: each entry must be text, so 8080 is refused where
    // "8080" passes.
    for (const auto& [key, value] : doc->items()) {
        if (!value.is_string())
            return file.string() + ": \"" + key + "\" must be text, not " + TypeName(value);
    }
    return std::nullopt;
}
