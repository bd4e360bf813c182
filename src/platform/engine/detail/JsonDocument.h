// Parsing JSON documents that come from outside the process (resource files, downloaded
// content). Copying, dumping and building from a JSON value recurse once per nesting
// level, so a document nested far enough overflows the stack after it parsed; here the
// nesting is bounded while parsing (the parser itself does not recurse), before any of
// that runs. Any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace engine::detail {

/// Objects and arrays nested deeper than this are refused: far above any real document,
/// far below what the recursive code can take on a thread's stack.
inline constexpr int kMaxJsonDepth = 256;

/// The parsed document, or empty with `error` saying why (the parser's position and
/// reason, or the nesting limit).
template <class Json = nlohmann::ordered_json>
std::optional<Json> ParseDocument(std::string_view text, std::string& error) {
    struct TooDeep {};
    // `depth` counts the containers already open around the value that starts.
    const auto limit = [](int depth, nlohmann::json::parse_event_t event, Json&) {
        const bool opens = event == nlohmann::json::parse_event_t::object_start ||
                           event == nlohmann::json::parse_event_t::array_start;
        if (opens && depth >= kMaxJsonDepth)
            throw TooDeep{};
        return true;
    };
    try {
        return Json::parse(text, limit);
    } catch (const TooDeep&) {
        error = "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
    } catch (const nlohmann::json::exception& e) {  // syntax, and numbers beyond a double
        error = e.what();
    }
    return std::nullopt;
}

}  // namespace engine::detail
