#include "platform/engine/app/Debug.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <typeinfo>
#include <vector>

#include "async/DemangledName.h"

namespace engine {
namespace {

struct Subscriber {
    int id;
    std::shared_ptr<Debug::LogHandler> handler;
};
using Subscribers = std::vector<Subscriber>;

std::mutex& HandlersMutex() {
    static std::mutex m;
    return m;
}

// Copy on write: a record takes the current list and delivers to it; adding or removing a
// handler replaces the list (and counts a new version), so a record being delivered keeps
// the one it took.
std::shared_ptr<const Subscribers>& Handlers() {
    static std::shared_ptr<const Subscribers> handlers = std::make_shared<const Subscribers>();
    return handlers;
}
std::atomic<uint64_t> g_handlersVersion{1};  // changed under HandlersMutex

// What a thread keeps between its records: the text buffer of its outermost record, so a
// record costs no allocation once the buffer is grown, and the handler list it took last
// with that list's version, so a record takes neither the lock nor a reference while the
// list is unchanged. A record made by a handler (depth above 1) uses its own string and
// takes the list under the lock: it must not replace the list the outer record iterates.
struct ThreadLog {
    int depth = 0;
    std::string text;
    std::shared_ptr<const Subscribers> handlers;
    uint64_t version = 0;
};

// Set when this thread's ThreadLog is destroyed (thread end, or process end for the main
// thread): destructors that run later (other thread-locals, statics) may still log, and
// must not touch the dead buffer. A bool has no destructor, so it stays readable.
thread_local bool t_threadLogGone = false;
struct PerThreadLog : ThreadLog {
    ~PerThreadLog() { t_threadLogGone = true; }
};

std::atomic<bool> g_console{true};

std::string Describe(const std::exception& error) {
    return async::DemangledName(typeid(error).name()) + ": " + error.what();
}

}  // namespace

std::string_view LogTypeName(LogType type) {
    switch (type) {
        case LogType::Error:
            return "Error";
        case LogType::Assert:
            return "Assert";
        case LogType::Warning:
            return "Warning";
        case LogType::Log:
            return "Log";
        case LogType::Exception:
            return "Exception";
    }
    return "Log";
}

std::string Debug::StackTrace(int skip) {
    std::string out;
    for (const std::string& frame : async::StackFrameNames(skip + 1)) {
        out += frame;
        out += '\n';
    }
    return out;
}

void Debug::Write(LogType type, std::string_view condition, const std::string& stackTrace) {
    thread_local PerThreadLog perThread;
    ThreadLog late;  // only used once perThread is gone
    ThreadLog& local = t_threadLogGone ? late : perThread;
    struct Nest {
        ThreadLog& log;
        explicit Nest(ThreadLog& l) : log(l) { ++log.depth; }
        ~Nest() { --log.depth; }
    } nest(local);
    const bool outermost = local.depth == 1;
    std::string innerText;
    std::string& text = outermost ? local.text : innerText;
    text.assign(condition);
    if (g_console.load(std::memory_order_relaxed)) {
        const bool severe = type == LogType::Error || type == LogType::Exception || type == LogType::Assert;
        // Appended piece by piece: `"[" + std::string(...)` makes GCC 12 warn (-Wrestrict)
        // about the insert it inlines.
        std::string line = "[";
        line += LogTypeName(type);
        line += "] ";
        line += text;
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), severe ? stderr : stdout);
        std::fflush(severe ? stderr : stdout);
    }
    std::shared_ptr<const Subscribers> nested;
    const Subscribers* subscribers;
    if (outermost) {
        if (local.version != g_handlersVersion.load(std::memory_order_acquire)) {
            std::lock_guard lock(HandlersMutex());
            local.handlers = Handlers();
            local.version = g_handlersVersion.load(std::memory_order_relaxed);
        }
        subscribers = local.handlers.get();
    } else {
        std::lock_guard lock(HandlersMutex());
        nested = Handlers();
        subscribers = nested.get();
    }
    for (const auto& s : *subscribers) {
        try {
            (*s.handler)(text, stackTrace, type);
        } catch (...) {
            // A failing handler must not take the log down with it.
        }
    }
}

// Plain records carry no stack trace: capturing one costs more than writing the record,
// and nothing reads it for them.
void Debug::Log(std::string_view message) {
    Write(LogType::Log, message, {});
}
void Debug::LogWarning(std::string_view message) {
    Write(LogType::Warning, message, StackTrace(1));
}
void Debug::LogError(std::string_view message) {
    Write(LogType::Error, message, StackTrace(1));
}
void Debug::LogAssertion(std::string_view message) {
    Write(LogType::Assert, message, StackTrace(1));
}

void Debug::LogException(const std::exception& error) {
    Write(LogType::Exception, Describe(error), StackTrace(1));
}

void Debug::LogException(const std::exception_ptr& error) {
    if (!error)
        return;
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
    const int id = next.fetch_add(1);
    auto entry = std::make_shared<LogHandler>(std::move(handler));
    std::lock_guard lock(HandlersMutex());
    auto handlers = std::make_shared<Subscribers>(*Handlers());
    handlers->push_back({id, std::move(entry)});
    Handlers() = std::move(handlers);
    g_handlersVersion.fetch_add(1, std::memory_order_release);
    return id;
}

void Debug::RemoveLogHandler(int id) {
    std::lock_guard lock(HandlersMutex());
    auto handlers = std::make_shared<Subscribers>(*Handlers());
    std::erase_if(*handlers, [id](const Subscriber& s) { return s.id == id; });
    Handlers() = std::move(handlers);
    g_handlersVersion.fetch_add(1, std::memory_order_release);
}

void Debug::SetConsoleEnabled(bool enabled) {
    g_console.store(enabled, std::memory_order_relaxed);
}
bool Debug::ConsoleEnabled() {
    return g_console.load(std::memory_order_relaxed);
}

}  // namespace engine
