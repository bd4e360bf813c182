// The machine's limits that a download's figures are read against, measured when asked:
// a plain copy through a loopback TCP connection, and the write rate of a disk folder
// with the data flushed (`dd conv=fdatasync`). SHA-256 speed is OpensslSpeed.h's.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace bench {

/// Bytes per second of a plain copy of 1 GiB through a loopback TCP connection (one
/// sender thread, one receiver, 256 KiB buffers); 0 when the connection failed.
inline double LoopbackCopyBytesPerSecond() {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(listener);
        return 0;
    }
    constexpr int64_t total = int64_t(1) << 30;
    std::thread sender([&] {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            std::vector<char> buffer(1 << 18, 'x');
            for (int64_t sent = 0; sent < total;) {
                const ssize_t n = ::send(fd, buffer.data(), buffer.size(), 0);
                if (n <= 0)
                    break;
                sent += n;
            }
        }
        ::close(fd);
    });
    const int fd = ::accept(listener, nullptr, nullptr);
    std::vector<char> buffer(1 << 18);
    const auto start = std::chrono::steady_clock::now();
    int64_t got = 0;
    while (fd >= 0) {
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0)
            break;
        got += n;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    sender.join();
    ::close(fd);
    ::close(listener);
    return seconds > 0 ? static_cast<double>(got) / seconds : 0;
}

/// Bytes per second of `dd if=/dev/zero bs=1M count=MiB conv=fdatasync` into a file of
/// `folder` (removed after), timed from the outside; 0 when dd failed.
inline double FlushedWriteBytesPerSecond(const std::filesystem::path& folder, int mebibytes = 512) {
    const std::filesystem::path file = folder / "zelk-bench-dd.bin";
    const std::string command = "dd if=/dev/zero of='" + file.string() +
                                "' bs=1M count=" + std::to_string(mebibytes) + " conv=fdatasync 2>/dev/null";
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::error_code ec;
    std::filesystem::remove(file, ec);
    return status == 0 && seconds > 0 ? static_cast<double>(int64_t(mebibytes) << 20) / seconds : 0;
}

}  // namespace bench
