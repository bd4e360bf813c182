// Small general helpers: swapping, readable type names and starting a child program.
//
//   CommonUtils::GetTypeName(typeid(MyState));           // "MyState"
//   int code = CommonUtils::System("git", "log -1 \"--format=%H %s\"");
//
// Every operation may be called from any thread. System() blocks the calling thread
// until the child ends.
//
// Type lookup by full name (GetType) needs the hot-update code runtime, which answers
// for every loaded module; it joins this class together with that runtime.
#pragma once

#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

namespace zelk::core {

class CommonUtils {
public:
    template <class T>
    static void Swap(T& a, T& b) {
        using std::swap;
        swap(a, b);
    }

    /// The demangled full name: "zelk::core::Timer".
    static std::string GetTypeFullName(std::type_index type);
    /// The name without its namespaces and enclosing classes: "Timer".
    static std::string GetTypeName(std::type_index type);

    /// Logs "Do system fileName: <fileName>, args: <args>", runs `fileName` (searched on
    /// PATH when it has no "/") with the arguments split from `args`, waits for it and
    /// returns its exit code (128 + the signal number when a signal ended it). No shell is
    /// involved: the argument text cannot run other commands or expand anything. Throws
    /// SystemException when the program cannot be started, ArgumentException for an
    /// unterminated quote.
    [[nodiscard]] static int System(std::string_view fileName, std::string_view args);

    /// Splits argument text into arguments: white space separates; '...' keeps everything
    /// literally; "..." groups, with \" and \\ inside it standing for " and \; outside
    /// quotes a backslash takes the next character literally. Throws ArgumentException for
    /// an unterminated quote or a trailing backslash.
    static std::vector<std::string> SplitArguments(std::string_view args);
};

}  // namespace zelk::core
