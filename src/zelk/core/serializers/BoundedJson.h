// `BoundedJson`: the one way the framework parses JSON that comes from outside the process
// (files, stored documents, HTTP answers, the gateway). A document nested deeper than
// `MaxDepth` is refused while it is parsed, before any code that walks a document
// recursively (copying, dumping, converting, signing) could run out of stack on it.
//
//   nlohmann::ordered_json doc = BoundedJson::Parse(text);   // FormatException when bad
//   BoundedJson::RequireDepth(docFromElsewhere);             // for documents parsed elsewhere
//
// Errors are FormatException with the reason: the position and cause of a syntax error
// ("The JSON text is malformed: parse error at line 3, column 14: syntax error while
// parsing object - unexpected end of input; expected '}'"), never the text itself (a
// document may hold secrets), or the depth. Stateless: any thread.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

namespace zelk::core {

class BoundedJson {
public:
    /// Nesting levels (objects and arrays, the outermost one included) a document may have.
    /// Real documents use a handful; this only stops hostile ones.
    static constexpr int MaxDepth = 256;

    /// The one JSON document in `text`.
    static nlohmann::ordered_json Parse(std::string_view text);

    /// Throws FormatException when `document` nests deeper than `MaxDepth`. Walks it without
    /// recursion, so any depth is safe to check.
    static void RequireDepth(const nlohmann::ordered_json& document);
};

}  // namespace zelk::core
