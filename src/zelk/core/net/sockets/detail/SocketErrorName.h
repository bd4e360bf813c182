// The name of a socket error as the platform's socket error enumeration spells it (asio's
// error enumerators: "connection_reset", "broken_pipe", ...); the error's message for codes
// outside that enumeration. Used in the connection's error descriptions.
#pragma once

#include <string>
#include <system_error>

namespace zelk::core::detail {

std::string SocketErrorName(const std::error_code& error);

}  // namespace zelk::core::detail
