// Command-line helpers shared by the soak programs.
#pragma once

#include <charconv>
#include <cstdio>
#include <string_view>
#include <system_error>

namespace zelk::soak {

/// The whole of `text` as a number of type T; false (and `out` unspecified) otherwise.
template <class T>
bool ParseNumber(std::string_view text, T& out) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size();
}

/// What a program's option handler made of one "--name value" pair.
enum class OptionValue { Good, Bad, Unknown };

/// Walks the command line as "--name value" pairs (and --help / -h), handing each pair to
/// `take(name, value)`, which returns an OptionValue. Returns 0 to go on, -1 once the usage
/// was printed for --help, 2 after a wrong command line was told on standard error.
template <class Take>
int WalkOptions(int argc, char** argv, const char* program, const char* usage, Take take) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        if (name == "--help" || name == "-h") {
            std::fputs(usage, stdout);
            return -1;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "%s: %s needs a value (see --help)\n", program, argv[i]);
            return 2;
        }
        const std::string_view value = argv[++i];
        switch (take(name, value)) {
            case OptionValue::Good:
                break;
            case OptionValue::Unknown:
                std::fprintf(stderr, "%s: unknown option %s (see --help)\n", program, argv[i - 1]);
                return 2;
            case OptionValue::Bad:
                std::fprintf(stderr, "%s: bad value '%s' for %s (see --help)\n", program, argv[i],
                             argv[i - 1]);
                return 2;
        }
    }
    return 0;
}

/// Good when `ok`, else Bad: the common answer of an option handler.
inline OptionValue GoodIf(bool ok) {
    return ok ? OptionValue::Good : OptionValue::Bad;
}

}  // namespace zelk::soak
