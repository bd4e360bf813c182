// IProtoCoder: the contract for coding protocol messages into packet Data and back. The
// game code implements it for its message library; the framework only declares it.
//
//   package.Data = coder.Encode(std::any(loginRequest));
//   auto reply = std::any_cast<LoginReply>(coder.Decode(typeid(LoginReply), package.Data));
#pragma once

#include <any>
#include <cstdint>
#include <span>
#include <typeindex>
#include <vector>

namespace zelk::core {

class IProtoCoder {
public:
    virtual ~IProtoCoder() = default;

    /// The message's bytes for a packet's Data. An implementation throws for a message type
    /// it does not know.
    virtual std::vector<std::uint8_t> Encode(const std::any& message) = 0;
    /// The message of class `type` decoded from `msgBytes`, in the std::any; throws for an
    /// unknown type or bytes that do not decode.
    virtual std::any Decode(std::type_index type, std::span<const std::uint8_t> msgBytes) = 0;
};

}  // namespace zelk::core
