/*
 * Finds a TCP socket of this process from its two port numbers and acts on it without its owner's
 * help. The search goes from the ports to an inode in the kernel's socket table, and from the
 * inode to a descriptor by reading the links in /proc/self/fd. The two fault functions start from
 * that descriptor, which they borrow and leave open. The memory figure at the end is separate and
 * comes from /proc/self/statm.
 */
#include "LoopbackFaults.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace zelk::soak {
namespace {

int PortOf(const sockaddr_in& address) {
    return ntohs(address.sin_port);
}

// False also for a descriptor that is closed, is no socket or has no peer, because getsockname or
// getpeername then fails.
bool HasPorts(int fd, int localPort, int peerPort) {
    sockaddr_in local{};
    sockaddr_in peer{};
    socklen_t localSize = sizeof local;
    socklen_t peerSize = sizeof peer;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0 ||
        local.sin_family != AF_INET) {
        return false;
    }
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0 || peer.sin_family != AF_INET) {
        return false;
    }
    return PortOf(local) == localPort && PortOf(peer) == peerPort;
}

/// The inode of the loopback TCP socket with these ports, from the kernel's table (which
/// names sockets without touching any descriptor), or 0.
unsigned long SocketInode(int localPort, int peerPort) {
    std::FILE* table = std::fopen("/proc/net/tcp", "r");
    if (table == nullptr)
        return 0;
    char line[512];
    unsigned long found = 0;
    std::fgets(line, sizeof line, table);  // the heading
    while (found == 0 && std::fgets(line, sizeof line, table) != nullptr) {
        unsigned localAddress = 0, local = 0, peerAddress = 0, peer = 0, state = 0;
        unsigned long inode = 0;
        // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode
        if (std::sscanf(line, " %*d: %x:%x %x:%x %x %*x:%*x %*x:%*x %*x %*u %*u %lu", &localAddress, &local,
                        &peerAddress, &peer, &state, &inode) != 6) {
            continue;
        }
        // The table prints ports in hex, so a row ending in 1F90 matches port 8080. Both ends of a
        // loopback connection have a row, with the ports swapped, so the order of the two
        // arguments picks the end. A connection in TIME_WAIT is listed with inode 0 and belongs to
        // no descriptor.
        if (static_cast<int>(local) == localPort && static_cast<int>(peer) == peerPort && inode != 0)
            found = inode;
    }
    std::fclose(table);
    return found;
}

}  // namespace

int FindTcpSocket(int localPort, int peerPort) {
    const unsigned long inode = SocketInode(localPort, peerPort);
    if (inode == 0)
        return -1;
    const std::string wanted = "socket:[" + std::to_string(inode) + "]";
    DIR* folder = ::opendir("/proc/self/fd");
    if (folder == nullptr)
        return -1;
    int found = -1;
    char target[64];
    while (const dirent* entry = ::readdir(folder)) {
        // Skips "." and "..", the entries that are not descriptor numbers.
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        // By the link's text, not by the descriptor: other threads own these sockets.
        const std::string path = std::string("/proc/self/fd/") + entry->d_name;
        const ssize_t size = ::readlink(path.c_str(), target, sizeof target);
        // readlink writes no terminating zero, so the view takes its length from the result.
        if (size > 0 && std::string_view(target, static_cast<std::size_t>(size)) == wanted) {
            found = std::atoi(entry->d_name);
            break;
        }
    }
    ::closedir(folder);
    return found;
}

// The option is set first and the ports are compared afterwards, so a number reused between the
// search and the call is noticed.
bool ResetOnClose(int localPort, int peerPort) {
    const int fd = FindTcpSocket(localPort, peerPort);
    if (fd < 0)
        return false;
    // Lingering on with a time of zero: close then drops unsent data and sends a reset.
    const linger hard{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    if (HasPorts(fd, localPort, peerPort))
        return true;
    const linger normal{0, 0};  // the number went to another socket meanwhile: undo
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &normal, sizeof normal);
    return false;
}

// shutdown acts on the connection and leaves the descriptor open, so closing it stays the owner's
// task.
bool ShutdownBothWays(int localPort, int peerPort) {
    const int fd = FindTcpSocket(localPort, peerPort);
    return fd >= 0 && ::shutdown(fd, SHUT_RDWR) == 0;
}

std::size_t ResidentBytes() {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr)
        return 0;
    unsigned long size = 0;
    unsigned long resident = 0;
    const int read = std::fscanf(statm, "%lu %lu", &size, &resident);
    std::fclose(statm);
    // The second field counts pages: 2560 pages of 4096 bytes are 10 MiB.
    return read == 2 ? resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) : 0;
}

}  // namespace zelk::soak
