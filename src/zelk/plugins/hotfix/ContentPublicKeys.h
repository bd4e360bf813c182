// The public keys that signed code modules must verify under: the build setting
// "ContentPublicKeys", read by the one parser manifests use too
// (`platformbase::ParsePublicKeyList`: comma-separated standard Base64 raw 32-byte Ed25519
// keys, every one of them accepted).
#pragma once

#include <string_view>
#include <vector>

#include "platform/coderuntime/SignedModule.h"

namespace zelk::client::plugins::hotfix {

class ContentPublicKeys {
public:
    /// The build setting's name.
    static constexpr const char* SettingName = "ContentPublicKeys";

    /// The keys of the build setting; empty when it is not set. Throws FormatException
    /// "ContentPublicKeys: entry N (...): why" for a list `platformbase::ParsePublicKeyList`
    /// refuses.
    static std::vector<coderuntime::PublicKey> Get();
    /// Same from the setting's text.
    static std::vector<coderuntime::PublicKey> Parse(std::string_view text);
};

}  // namespace zelk::client::plugins::hotfix
