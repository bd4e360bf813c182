/*
 * Keeps one process-wide handler for task errors that nobody observed and passes each reported
 * error to it, or to standard error when none is set.
 */
#include "async/Task.h"

#include <cstdio>

namespace async {
namespace {

std::mutex& HandlerMutex() {
    static std::mutex m;
    return m;
}

UnobservedErrorHandler& Handler() {
    static UnobservedErrorHandler handler;
    return handler;
}

void DefaultReport(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "unobserved task error: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "unobserved task error of unknown type\n");
    }
}

}  // namespace

void SetUnobservedErrorHandler(UnobservedErrorHandler handler) {
    std::lock_guard lock(HandlerMutex());
    Handler() = std::move(handler);
}

void ReportUnobservedError(const std::exception_ptr& error) {
    UnobservedErrorHandler handler;
    {
        // Copied under the lock but called after its release, so a handler can install another one
        // without deadlocking.
        std::lock_guard lock(HandlerMutex());
        handler = Handler();
    }
    if (!handler) {
        DefaultReport(error);
        return;
    }
    try {
        handler(error);
    } catch (...) {
        // TaskPromiseBase::Release reports from a noexcept function, where an escaping exception
        // would terminate the program.
        DefaultReport(error);
    }
}

}  // namespace async
