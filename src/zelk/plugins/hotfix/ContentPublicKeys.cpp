/*
 * Turns the comma-separated key setting into raw 32-byte keys. One malformed entry fails the whole
 * list, so callers never get a partial set.
 */
#include "zelk/plugins/hotfix/ContentPublicKeys.h"

#include <openssl/evp.h>

#include <algorithm>
#include <string>

#include "zelk/core/base/BuildSettings.h"
#include "zelk/core/base/Exception.h"

namespace zelk::client::plugins::hotfix {
namespace {

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

coderuntime::PublicKey DecodeKey(std::string_view entry) {
    // 32 bytes are 44 Base64 characters ending in one "=".
    const bool shaped = entry.size() == 44 && entry[43] == '=' && entry[42] != '=';
    unsigned char decoded[33] = {};
    // Decoding 44 characters yields 33 bytes, because OpenSSL counts the padding as a zero byte.
    // Only the first 32 are copied into the key.
    if (!shaped || EVP_DecodeBlock(decoded, reinterpret_cast<const unsigned char*>(entry.data()), 44) != 33) {
        throw zelk::core::FormatException("A content public key is not Base64 of a 32-byte Ed25519 key");
    }
    coderuntime::PublicKey key{};
    std::copy(decoded, decoded + key.size(), key.begin());
    return key;
}

}  // namespace

std::vector<coderuntime::PublicKey> ContentPublicKeys::Get() {
    return Parse(zelk::core::BuildSettings::Get(SettingName));
}

std::vector<coderuntime::PublicKey> ContentPublicKeys::Parse(std::string_view text) {
    std::vector<coderuntime::PublicKey> keys;
    if (Trim(text).empty())
        return keys;
    size_t start = 0;
    // The bound includes text.size(), so a trailing comma yields one more, empty entry, which
    // DecodeKey rejects. After the last entry start becomes size + 1 and the loop ends.
    while (start <= text.size()) {
        const size_t comma = std::min(text.find(',', start), text.size());
        keys.push_back(DecodeKey(Trim(text.substr(start, comma - start))));
        start = comma + 1;
    }
    return keys;
}

}  // namespace zelk::client::plugins::hotfix
