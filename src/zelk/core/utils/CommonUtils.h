// Small general helpers: swapping, readable type names and starting a child program.
//
//   CommonUtils::GetTypeName(typeid(MyState));           // "MyState"
//   int code = CommonUtils::System("git", "log -1 \"--format=%H %s\"");
//   const coderuntime::TypeInfo* entry = CommonUtils::GetType("Hotfix.GameEntry");
//
// Every operation may be called from any thread (the type cache is locked). System()
// blocks the calling thread until the child ends.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace coderuntime {
class TypeInfo;
}

namespace zelk::core {

class CommonUtils {
public:
    /// Exchanges the two values.
    template <class T>
    static void Swap(T& a, T& b) {
        using std::swap;
        swap(a, b);
    }

    /// The demangled full name: "zelk::core::Timer".
    static std::string GetTypeFullName(std::type_index type);
    /// The name without its namespaces and enclosing classes: "Timer".
    static std::string GetTypeName(std::type_index type);

    /// The type of that full name ("Hotfix.GameEntry"), asking every loaded code module
    /// (the built-in ones, then the hot-update ones loaded so far, in load order) and
    /// caching the first hit for the life of the process; null when no module knows the
    /// name. A miss is not cached: a module loaded later can still supply the type.
    static const coderuntime::TypeInfo* GetType(std::string_view typeFullName);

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

private:
    struct TransparentHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    static std::mutex _typeDictMutex;
    static std::unordered_map<std::string, const coderuntime::TypeInfo*, TransparentHash, std::equal_to<>>
        _typeDict;
};

}  // namespace zelk::core
