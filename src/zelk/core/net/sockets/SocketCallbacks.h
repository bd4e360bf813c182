// The callback types shared by socket connections, clients, listeners and servers.
// Who runs them (a dispatcher's thread or the I/O thread) is said by each class.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "zelk/core/net/sockets/netpackage/INetPackage.h"

namespace zelk::core {

/// One received packet.
using NetPackageCallback = std::function<void(const std::shared_ptr<INetPackage>& package)>;
/// An error id (a socket error code, or -1 for a caught error) and its description.
using SocketErrorCallback = std::function<void(int errorId, const std::string& description)>;
/// The end of a connection.
using SocketCloseCallback = std::function<void()>;

}  // namespace zelk::core
