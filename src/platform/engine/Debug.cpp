/*
 * Turns each log call into a type, a text and a stack trace, and sends it through Write. Write
 * prints the record if the console is on, then calls the subscribed handlers on the calling
 * thread. The handler list has its own mutex, while the console switch is a separate atomic, so
 * switching the console off leaves the handlers running.
 */
#include "platform/engine/Debug.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <typeinfo>
#include <vector>

namespace engine {
namespace {

struct Subscriber {
    int id;
    // Shared, so the copy of the list made in Write keeps a handler alive even if it is removed
    // meanwhile.
    std::shared_ptr<Debug::LogHandler> handler;
};

std::mutex& HandlersMutex() {
    static std::mutex m;
    return m;
}

std::vector<Subscriber>& Handlers() {
    static std::vector<Subscriber> handlers;
    return handlers;
}

std::atomic<bool> g_console{true};

// The demangler allocates its result with malloc, hence the free. A name it cannot decode, such as
// the plain C name "main", comes back unchanged.
std::string Demangle(const char* name) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                    &std::free);
    return status == 0 && out ? std::string(out.get()) : std::string(name);
}

// typeid on the reference gives the thrown type, not the base: a std::runtime_error with the text
// "x" becomes "std::runtime_error: x".
std::string Describe(const std::exception& error) { return Demangle(typeid(error).name()) + ": " + error.what(); }

}  // namespace

std::string_view LogTypeName(LogType type) {
    switch (type) {
        case LogType::Error: return "Error";
        case LogType::Assert: return "Assert";
        case LogType::Warning: return "Warning";
        case LogType::Log: return "Log";
        case LogType::Exception: return "Exception";
    }
    return "Log";
}

std::string Debug::StackTrace(int skip) {
    constexpr int kMaxFrames = 48;
    void* frames[kMaxFrames];
    const int count = ::backtrace(frames, kMaxFrames);
    std::string out;
    // Frame 0 is StackTrace itself, so the loop starts one past skip. LogWarning passes 1, which
    // starts at frame 2, its caller.
    for (int i = skip + 1; i < count; ++i) {
        Dl_info info{};
        if (::dladdr(frames[i], &info) != 0 && info.dli_sname != nullptr) {
            out += Demangle(info.dli_sname);
        } else {
            out += info.dli_fname != nullptr ? info.dli_fname : "?";
        }
        out += '\n';
    }
    return out;
}

void Debug::Write(LogType type, std::string_view condition, std::string stackTrace) {
    const std::string text(condition);
    if (g_console.load(std::memory_order_relaxed)) {
        const bool severe = type == LogType::Error || type == LogType::Exception || type == LogType::Assert;
        // Appended piece by piece: `"[" + std::string(...)` makes GCC 12 warn (-Wrestrict)
        // about the insert it inlines.
        std::string line = "[";
        line += LogTypeName(type);
        line += "] ";
        line += text;
        line += '\n';
        // The whole line goes out in one call, so records from several threads do not mix within a
        // line.
        std::fwrite(line.data(), 1, line.size(), severe ? stderr : stdout);
        std::fflush(severe ? stderr : stdout);
    }
    std::vector<Subscriber> subscribers;
    {
        std::lock_guard lock(HandlersMutex());
        // Handlers run from this copy with the mutex free, so they may log or add and remove
        // handlers without a deadlock.
        subscribers = Handlers();
    }
    for (const auto& s : subscribers) {
        try {
            (*s.handler)(text, stackTrace, type);
        } catch (...) {
            // A failing handler must not take the log down with it.
        }
    }
}

// Plain records carry no stack trace: capturing one costs more than writing the record,
// and nothing reads it for them.
void Debug::Log(std::string_view message) { Write(LogType::Log, message, {}); }
void Debug::LogWarning(std::string_view message) { Write(LogType::Warning, message, StackTrace(1)); }
void Debug::LogError(std::string_view message) { Write(LogType::Error, message, StackTrace(1)); }
void Debug::LogAssertion(std::string_view message) { Write(LogType::Assert, message, StackTrace(1)); }

void Debug::LogException(const std::exception& error) { Write(LogType::Exception, Describe(error), StackTrace(1)); }

void Debug::LogException(const std::exception_ptr& error) {
    // Rethrowing a null exception_ptr is undefined, so it is dropped here.
    if (!error) return;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        Write(LogType::Exception, Describe(e), StackTrace(1));
    } catch (...) {
        Write(LogType::Exception, "unknown exception", StackTrace(1));
    }
}

void Debug::LogException(std::string_view condition, std::string_view stackTrace) {
    Write(LogType::Exception, condition, std::string(stackTrace));
}

int Debug::AddLogHandler(LogHandler handler) {
    static std::atomic<int> next{1};
    // Ids count up from 1.
    const int id = next.fetch_add(1);
    std::lock_guard lock(HandlersMutex());
    Handlers().push_back({id, std::make_shared<LogHandler>(std::move(handler))});
    return id;
}

// An unknown id changes nothing. A Write that has already copied the list may still call the
// handler after this returns.
void Debug::RemoveLogHandler(int id) {
    std::lock_guard lock(HandlersMutex());
    auto& handlers = Handlers();
    std::erase_if(handlers, [id](const Subscriber& s) { return s.id == id; });
}

void Debug::SetConsoleEnabled(bool enabled) { g_console.store(enabled, std::memory_order_relaxed); }
bool Debug::ConsoleEnabled() { return g_console.load(std::memory_order_relaxed); }

}  // namespace engine
