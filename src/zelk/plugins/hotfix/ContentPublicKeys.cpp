/*
 * Converts the key setting's text into a key list, turning a parser error into an exception that
 * names the setting.
 */
#include "zelk/plugins/hotfix/ContentPublicKeys.h"

#include <string>

#include "platform/base/PublicKeyList.h"
#include "zelk/core/base/BuildSettings.h"
#include "zelk/core/base/Exception.h"

namespace zelk::client::plugins::hotfix {

std::vector<coderuntime::PublicKey> ContentPublicKeys::Get() {
    return Parse(zelk::core::BuildSettings::Get(SettingName));
}

std::vector<coderuntime::PublicKey> ContentPublicKeys::Parse(std::string_view text) {
    platformbase::PublicKeyList list = platformbase::ParsePublicKeyList(text);
    if (!list.Ok())
        throw zelk::core::FormatException(std::string(SettingName) + ": " + list.Error);
    // A member of a local is not moved implicitly on return, so std::move avoids copying the keys.
    return std::move(list.Keys);
}

}  // namespace zelk::client::plugins::hotfix
