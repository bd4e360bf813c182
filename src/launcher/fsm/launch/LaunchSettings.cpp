/*
 * Builds the gateway address from build settings and project flags, and reads the two request keys
 * afresh on each call.
 */
#include "launcher/fsm/launch/LaunchSettings.h"

#include "zelk/client/core/config/ProjectConfig.h"
#include "zelk/core/base/BuildSettings.h"

using zelk::client::ProjectConfig;
using zelk::core::BuildSettings;

std::string LaunchSettings::GatewayUrl() {
    // The test flag wins: a test build marked international still uses "GatewayHost".
    const bool domestic = ProjectConfig::IsTest() || !ProjectConfig::IsInternational();
    const std::string host = BuildSettings::Get(domestic ? "GatewayHost" : "GatewayHostInternational");
    // Only an exact "http" selects plain HTTP; "HTTP" or a typo falls back to https.
    const std::string scheme = BuildSettings::Get("GatewayScheme", "https") == "http" ? "http" : "https";
    return scheme + "://" + host + GatewayPath;
}

std::string LaunchSettings::RemoteConfigSecretKey() {
    return BuildSettings::Get("RemoteConfigSecretKey");
}

std::string LaunchSettings::RemoteConfigSignKey() {
    return BuildSettings::Get("RemoteConfigSignKey");
}
