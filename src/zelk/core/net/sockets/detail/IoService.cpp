#include "zelk/core/net/sockets/detail/IoService.h"

#include <exception>
#include <thread>

#include <asio/executor_work_guard.hpp>

#include "zelk/core/log/Log.h"

namespace zelk::core::detail {
namespace {

class Service {
public:
    Service() : _work(_context.get_executor()), _thread([this] { Run(); }) {}

    asio::io_context& Context() { return _context; }
    bool IsIoThread() const { return std::this_thread::get_id() == _thread.get_id(); }

    void Stop() {
        _work.reset();
        _context.stop();
        if (!_thread.joinable())
            return;
        if (IsIoThread()) {
            _thread.detach();  // exit() called from a socket callback: cannot join itself
        } else {
            _thread.join();
        }
    }

private:
    void Run() {
        for (;;) {
            try {
                _context.run();
                return;
            } catch (const std::exception& e) {
                // Completion handlers catch their own errors; this is a last line of defence
                // so one faulty handler does not take every other connection down with it.
                Log::Exception("Socket I/O thread: ", e);
            } catch (...) {
                Log::Error("Socket I/O thread: unknown error");
            }
        }
    }

    asio::io_context _context{1};
    asio::executor_work_guard<asio::io_context::executor_type> _work;
    std::thread _thread;
};

struct StopAtExit {
    Service* service;
    ~StopAtExit() { service->Stop(); }
};

Service& Instance() {
    static Service* const service = new Service();  // intentionally never deleted, see header
    static StopAtExit stopper{service};
    return *service;
}

}  // namespace

asio::io_context& IoService::Context() {
    return Instance().Context();
}

bool IoService::IsIoThread() {
    return Instance().IsIoThread();
}

}  // namespace zelk::core::detail
