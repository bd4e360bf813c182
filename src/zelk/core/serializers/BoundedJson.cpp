#include "zelk/core/serializers/BoundedJson.h"

#include <string>
#include <utility>
#include <vector>

#include "zelk/core/base/Exception.h"

namespace zelk::core {
namespace {

[[noreturn]] void ThrowTooDeep() {
    throw FormatException("The JSON document nests deeper than " + std::to_string(BoundedJson::MaxDepth) +
                          " levels.");
}

// The library's message without its exception tag and without the text it last read.
std::string Reason(const nlohmann::ordered_json::exception& e) {
    std::string message = e.what();
    if (message.starts_with("[json.exception.")) {
        if (const size_t tag = message.find("] "); tag != std::string::npos)
            message.erase(0, tag + 2);
    }
    constexpr std::string_view kLastRead = "; last read: '";
    if (const size_t read = message.find(kLastRead); read != std::string::npos) {
        const size_t expected = message.rfind("; expected ");
        message.erase(read,
                      expected != std::string::npos && expected > read ? expected - read : std::string::npos);
    }
    return message;
}

}  // namespace

nlohmann::ordered_json BoundedJson::Parse(std::string_view text) {
    // The callback sees every object and array as it opens, with the number of enclosing
    // ones: the document is refused before it is deeper than allowed.
    const auto limit = [](int depth, nlohmann::ordered_json::parse_event_t event, nlohmann::ordered_json&) {
        using Event = nlohmann::ordered_json::parse_event_t;
        if ((event == Event::object_start || event == Event::array_start) && depth >= MaxDepth)
            ThrowTooDeep();
        return true;
    };
    try {
        return nlohmann::ordered_json::parse(text, limit);
    } catch (const nlohmann::ordered_json::exception& e) {
        throw FormatException("The JSON text is malformed: " + Reason(e));
    }
}

void BoundedJson::RequireDepth(const nlohmann::ordered_json& document) {
    // Containers still to look into, each with its own level.
    std::vector<std::pair<const nlohmann::ordered_json*, int>> pending;
    if (document.is_structured())
        pending.emplace_back(&document, 1);
    while (!pending.empty()) {
        const auto [container, depth] = pending.back();
        pending.pop_back();
        if (depth > MaxDepth)
            ThrowTooDeep();
        for (const auto& child : *container) {
            if (child.is_structured())
                pending.emplace_back(&child, depth + 1);
        }
    }
}

}  // namespace zelk::core
