// Fault injection on loopback TCP sockets that the framework owns and does not expose:
// the socket is found by its two ports among the process's open descriptors, then made
// to reset on close (SO_LINGER 0) or shut down underneath its owner.
//
// Thread affinity: any. The caller must make sure the connection cannot close while it acts (the
// soak cuts a connection from one place only); each call re-checks the ports after acting
// so a descriptor number reused meanwhile is not touched.
#pragma once

#include <cstddef>

namespace zelk::soak {

/// The descriptor of the IPv4 TCP socket bound to `localPort` and connected to
/// `peerPort`, or -1.
int FindTcpSocket(int localPort, int peerPort);

/// Makes the socket send a reset instead of an orderly end when it is closed. False when
/// no such socket is open.
bool ResetOnClose(int localPort, int peerPort);

/// Shuts the socket down both ways (its owner's pending receive ends, the peer sees the
/// end of the stream). False when no such socket is open.
bool ShutdownBothWays(int localPort, int peerPort);

/// The process's resident set size in bytes (0 when it cannot be read).
std::size_t ResidentBytes();

}  // namespace zelk::soak
