// SocketListener: the transport-independent part of a listener, its two callback slots.
#pragma once

#include "zelk/core/net/sockets/detail/CallbackSlot.h"
#include "zelk/core/net/sockets/socketlistener/ISocketListener.h"

namespace zelk::core {

class SocketListener : public ISocketListener {
public:
    void SetOnAcceptCallback(SocketAcceptCallback callback) override {
        _onAcceptCallback.Set(std::move(callback));
    }
    void SetOnErrorCallback(SocketErrorCallback callback) override {
        _onErrorCallback.Set(std::move(callback));
    }

protected:
    detail::CallbackSlot<void(asio::ip::tcp::socket)> _onAcceptCallback;   ///< OnAcceptCallback.
    detail::CallbackSlot<void(int, const std::string&)> _onErrorCallback;  ///< OnErrorCallback.
};

}  // namespace zelk::core
