// The description of the player's device that the game code sends to its servers.
#pragma once

#include <string>

namespace zelk::game {

/// A plain record filled by the game code; the framework reads none of it. Every field is free text, empty
/// when unknown.
struct DeviceInfo {
    std::string Ip;                     ///< The device's address as the game code knows it.
    std::string DeviceId;               ///< A stable identifier of the device.
    std::string ClientPackageVersion;   ///< Version of the installed application package.
    std::string ClientResourceVersion;  ///< Version of the hot-update content in use.
    std::string PhoneType;              ///< The device model.
    std::string PhoneSystem;            ///< The operating system and its version.
    std::string Country;                ///< The player's country or region.
};

}  // namespace zelk::game
