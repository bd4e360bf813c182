// The description of the player's device that the game code sends to its servers.
#pragma once

#include <string>

namespace zelk::game {

struct DeviceInfo {
    std::string Ip;
    std::string DeviceId;
    std::string ClientPackageVersion;
    std::string ClientResourceVersion;
    std::string PhoneType;
    std::string PhoneSystem;
    std::string Country;
};

}  // namespace zelk::game
