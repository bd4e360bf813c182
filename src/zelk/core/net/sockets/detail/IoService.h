// The process's one socket I/O thread: one asio::io_context run by one thread, started on
// first use and stopped (thread joined) at process exit. Every socket of the framework
// belongs to this context, so every socket completion runs on that one thread.
//
// The context object itself is never destroyed: sockets held by static objects may be
// closed after the thread stopped, and that must still find a valid context.
#pragma once

#include <asio/io_context.hpp>

namespace zelk::core::detail {

class IoService {
public:
    /// The I/O context; starts the I/O thread on the first call. Safe from any thread.
    static asio::io_context& Context();
    /// True on the I/O thread.
    static bool IsIoThread();
};

}  // namespace zelk::core::detail
