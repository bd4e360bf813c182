// The public keys that signed code modules must verify under: the build setting
// "ContentPublicKeys", a comma-separated list of standard Base64 (padded) raw 32-byte
// Ed25519 keys, every one of them accepted.
#pragma once

#include <string_view>
#include <vector>

#include "platform/coderuntime/SignedModule.h"

namespace zelk::client::plugins::hotfix {

class ContentPublicKeys {
public:
    /// The build setting's name.
    static constexpr const char* SettingName = "ContentPublicKeys";

    /// The keys of the build setting; empty when it is not set. Throws FormatException for
    /// an entry that is not Base64 of exactly 32 bytes.
    static std::vector<coderuntime::PublicKey> Get();
    /// Same from the setting's text (white space around entries is ignored).
    static std::vector<coderuntime::PublicKey> Parse(std::string_view text);
};

}  // namespace zelk::client::plugins::hotfix
