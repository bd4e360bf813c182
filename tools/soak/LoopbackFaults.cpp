#include "LoopbackFaults.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace zelk::soak {
namespace {

int PortOf(const sockaddr_in& address) {
    return ntohs(address.sin_port);
}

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

}  // namespace

int FindTcpSocket(int localPort, int peerPort) {
    DIR* folder = ::opendir("/proc/self/fd");
    if (folder == nullptr)
        return -1;
    const int own = ::dirfd(folder);
    int found = -1;
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        const int fd = std::atoi(entry->d_name);
        struct stat info {};
        if (fd == own || ::fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode))
            continue;
        if (HasPorts(fd, localPort, peerPort)) {
            found = fd;
            break;
        }
    }
    ::closedir(folder);
    return found;
}

bool ResetOnClose(int localPort, int peerPort) {
    const int fd = FindTcpSocket(localPort, peerPort);
    if (fd < 0)
        return false;
    const linger hard{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    if (HasPorts(fd, localPort, peerPort))
        return true;
    const linger normal{0, 0};  // the number went to another socket meanwhile: undo
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &normal, sizeof normal);
    return false;
}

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
    return read == 2 ? resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) : 0;
}

}  // namespace zelk::soak
