#include "zelk/core/utils/CommonUtils.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "async/DemangledName.h"
#include "platform/coderuntime/CodeRuntime.h"
#include "zelk/core/base/Exception.h"
#include "zelk/core/log/Log.h"

// POSIX leaves it to the program to declare this variable. It is handed to the child so that it
// inherits this process's environment.
extern char** environ;

namespace zelk::core {
namespace {

// A fixed ASCII set, independent of the locale. Bytes of multi-byte UTF-8 characters never match,
// so such text stays whole.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Collects the child so that it does not remain a zombie. A signal handler can interrupt the wait,
// which is why EINTR repeats it. A child ended by signal 9 yields 128 + 9 = 137, as shells report
// it.
int WaitForExit(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            throw SystemException(std::string("waitpid failed: ") + std::strerror(errno));
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

std::string CommonUtils::GetTypeFullName(std::type_index type) {
    return async::DemangledName(type.name());
}

std::string CommonUtils::GetTypeName(std::type_index type) {
    const std::string full = GetTypeFullName(type);
    // The last "::" outside template arguments and parentheses ("(anonymous namespace)").
    size_t start = 0;
    int depth = 0;
    // In "zelk::core::Timer" the start moves to 6 and then 12, leaving "Timer". Separators inside
    // template arguments are skipped, so "std::vector<zelk::core::Timer>" gives
    // "vector<zelk::core::Timer>".
    for (size_t i = 0; i + 1 < full.size(); ++i) {
        const char c = full[i];
        if (c == '<' || c == '(')
            ++depth;
        if (c == '>' || c == ')')
            --depth;
        if (depth == 0 && c == ':' && full[i + 1] == ':')
            start = i + 2;
    }
    return full.substr(start);
}

std::mutex CommonUtils::_typeDictMutex;
std::unordered_map<std::string, const coderuntime::TypeInfo*, CommonUtils::TransparentHash, std::equal_to<>>
    CommonUtils::_typeDict;

const coderuntime::TypeInfo* CommonUtils::GetType(std::string_view typeFullName) {
    // The lock is held during FindType as well, so code reached from there must not call GetType
    // on the same thread: the mutex is not recursive.
    std::lock_guard lock(_typeDictMutex);
    if (auto it = _typeDict.find(typeFullName); it != _typeDict.end())
        return it->second;
    const coderuntime::TypeInfo* type = coderuntime::CodeRuntime::FindType(typeFullName);
    if (type != nullptr)
        _typeDict.emplace(std::string(typeFullName), type);
    return type;
}

std::vector<std::string> CommonUtils::SplitArguments(std::string_view args) {
    std::vector<std::string> result;
    std::string current;
    // Tracks whether an argument has begun, apart from its text, so that "" or '' yields an empty
    // argument. Quoted and plain pieces that touch are joined: x'y z' gives "xy z".
    bool inArgument = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const char c = args[i];
        if (IsSpace(c)) {
            if (inArgument)
                result.push_back(std::move(current));
            // A moved-from string has unspecified content, so it is cleared before reuse.
            current.clear();
            inArgument = false;
            continue;
        }
        inArgument = true;
        if (c == '\'') {
            const size_t end = args.find('\'', i + 1);
            if (end == std::string_view::npos)
                throw ArgumentException("Unterminated quote in arguments.");
            current.append(args.substr(i + 1, end - i - 1));
            i = end;
        } else if (c == '"') {
            for (++i;; ++i) {
                if (i >= args.size())
                    throw ArgumentException("Unterminated quote in arguments.");
                if (args[i] == '"')
                    break;
                // Before any other character the backslash is kept, so \n inside double quotes
                // stays two characters.
                const char next = i + 1 < args.size() ? args[i + 1] : '\0';
                const bool escaped = args[i] == '\\' && (next == '"' || next == '\\');
                if (escaped)
                    ++i;
                current += args[i];
            }
        } else if (c == '\\') {
            if (++i >= args.size())
                throw ArgumentException("Trailing backslash in arguments.");
            current += args[i];
        } else {
            current += c;
        }
    }
    if (inArgument)
        result.push_back(std::move(current));
    return result;
}

int CommonUtils::System(std::string_view fileName, std::string_view args) {
    Log::Info("Do system fileName: " + std::string(fileName) + ", args: " + std::string(args));
    const std::string program(fileName);
    // The argv pointers refer to the storage of these strings, so neither program nor arguments
    // may change until the spawn call returns. The two extra slots hold the program name and the
    // closing null.
    std::vector<std::string> arguments = SplitArguments(args);
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    // posix_spawnp returns the error number itself and not through errno.
    const int error = ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (error != 0) {
        throw SystemException("Cannot start " + program + ": " + std::strerror(error));
    }
    return WaitForExit(pid);
}

}  // namespace zelk::core
