// The launch's build settings: where the API gateway is and the two keys of the remote
// configuration request. Values come from the build settings file shipped with the
// built-in files (see demo/README.md for the keys); none is written in the source and
// none is logged.
//
//   "RemoteConfigSecretKey"     password of the request cipher (21 printable ASCII characters)
//   "RemoteConfigSignKey"       key of the request signature (30 printable ASCII characters)
//   "GatewayHost"               host[:port] of the domestic API gateway
//   "GatewayHostInternational"  host[:port] of the international API gateway
//   "GatewayScheme"             "https" (default) or "http"; the demo's loopback gateway
//                               uses "http". TLS, when used, is always verified.
//
// Thread affinity: every member may be called from any thread.
#pragma once

#include <string>

class LaunchSettings {
public:
    /// Path of the gateway's API on either host.
    static constexpr const char* GatewayPath = "/game_gateway/api/gateway.php";

    /// The gateway address: the domestic host when `ProjectConfig::IsTest()` or not
    /// `ProjectConfig::IsInternational()`, else the international one.
    static std::string GatewayUrl();
    /// The "RemoteConfigSecretKey" build setting, the password of the request cipher; empty when the build
    /// settings lack it. Never log it.
    static std::string RemoteConfigSecretKey();
    /// The "RemoteConfigSignKey" build setting, the key of the request signature; empty when the build
    /// settings lack it. Never log it.
    static std::string RemoteConfigSignKey();
};
