#include "zelk/core/net/sockets/socketclient/TcpSocketClient.h"

#include <asio/connect.hpp>
#include <asio/ip/tcp.hpp>

#include "zelk/core/base/Exception.h"
#include "zelk/core/log/Log.h"
#include "zelk/core/net/sockets/detail/IoService.h"
#include "zelk/core/net/sockets/detail/SocketErrorName.h"
#include "zelk/core/net/sockets/socketconnection/TcpSocketConnection.h"

namespace zelk::core {
namespace {

using asio::ip::tcp;

// One ConnectAsync call: the socket being connected, the resolver for host names and what
// the completion needs. Held by the pending handlers, so the client may go meanwhile.
struct ConnectOperation {
    using Adopt = std::function<bool(const std::shared_ptr<ISocketConnection>&)>;

    ConnectOperation(std::string host, int port, std::shared_ptr<INetPackageSerializerFactory> factory,
                     Adopt adopt)
        : socket(detail::IoService::Context()),
          resolver(detail::IoService::Context()),
          host(std::move(host)),
          port(port),
          factory(std::move(factory)),
          adopt(std::move(adopt)) {}

    tcp::socket socket;
    tcp::resolver resolver;
    std::string host;
    int port;
    std::shared_ptr<INetPackageSerializerFactory> factory;
    /// Gives the connection to the client if it still lives.
    Adopt adopt;
    async::Promise<bool> promise;
};

using Operation = std::shared_ptr<ConnectOperation>;

// The error_code overload of close is needed because a throw here would leave the promise unset
// and the awaiter waiting. The socket may not even be open: a bad port fails before open.
void Fail(const Operation& op, const std::exception& error) {
    Log::Exception("ConnectAsync " + op->host + ":" + std::to_string(op->port) + " failed: ", error);
    std::error_code ignored;
    op->socket.close(ignored);
    op->promise.SetResult(false);
}

void Fail(const Operation& op, const std::error_code& error) {
    Fail(op, IOException(detail::SocketErrorName(error) + ": " + error.message()));
}

void Finish(const Operation& op, const std::error_code& error) {
    if (error) {
        Fail(op, error);
        return;
    }
    bool kept = false;
    try {
        // The connect waited for writability, and the I/O thread would go on being woken
        // each time the peer acknowledges data: the socket is handed over as a fresh
        // registration that waits for readability only.
        const auto handle = op->socket.release();
        tcp::socket connected(detail::IoService::Context(), tcp::v4(), handle);
        auto connection =
            TcpSocketConnection::Create(std::move(connected), op->factory->CreateNetPackageSerializer());
        kept = op->adopt(connection);  // a client gone meanwhile: the connection closes here
    } catch (const std::exception& e) {
        Fail(op, e);
        return;
    }
    // Completed outside the client: an awaiter resuming inline may destroy the client.
    op->promise.SetResult(kept);
}

}  // namespace

TcpSocketClient::TcpSocketClient(std::shared_ptr<INetPackageSerializerFactory> netPackageSerializerFactory,
                                 async::Dispatcher* syncContext)
    : SocketClient(std::move(netPackageSerializerFactory)), _syncContext(syncContext) {}

// Shuts down while the whole object still exists; the base destructor runs only after this class's
// part is gone.
TcpSocketClient::~TcpSocketClient() {
    Shutdown();
}

// Not a coroutine: the old connection is dropped and the attempt started before the caller gets
// the task, whether or not it is awaited.
async::Task<bool> TcpSocketClient::ConnectAsync(std::string ip, int port) {
    if (IsConnected()) {
        Log::Warning("Socket Has Connected, Now Disconnecct It");
        Disconnect();
    }
    auto adopt = [link = GetLink(), syncContext = _syncContext](const std::shared_ptr<ISocketConnection>& c) {
        return AdoptIfAlive(link, c, syncContext);
    };
    auto op = std::make_shared<ConnectOperation>(std::move(ip), port, _netPackageSerializerFactory,
                                                 std::move(adopt));
    // Taken before the attempt starts, since a handler can complete the promise on the I/O thread
    // before this function returns.
    auto task = op->promise.GetTask();
    try {
        // Keeps the cast to unsigned short below exact; 70000 would otherwise wrap to 4464. The
        // throw is caught below, so the caller sees false.
        if (port < 0 || port > 65535)
            throw ArgumentOutOfRangeException("port must be 0 to 65535");
        op->socket.open(tcp::v4());
        std::error_code notAnAddress;
        const auto address = asio::ip::make_address_v4(op->host, notAnAddress);
        if (!notAnAddress) {
            const tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
            op->socket.async_connect(endpoint, [op](const std::error_code& error) { Finish(op, error); });
        } else {
            op->resolver.async_resolve(
                tcp::v4(), op->host, std::to_string(port), tcp::resolver::numeric_service,
                [op](const std::error_code& error, const tcp::resolver::results_type& endpoints) {
                    if (error) {
                        Fail(op, error);
                        return;
                    }
                    // Tries the resolved endpoints in turn until one connects, so a host with
                    // several addresses fails only when none of them accepts.
                    asio::async_connect(
                        op->socket, endpoints,
                        [op](const std::error_code& e, const tcp::endpoint&) { Finish(op, e); });
                });
        }
    } catch (const std::exception& e) {
        Fail(op, e);
    }
    return task;
}

}  // namespace zelk::core
