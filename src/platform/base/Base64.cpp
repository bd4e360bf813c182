/*
 * Converts between bytes and padded Base64 with OpenSSL's block functions, where decoding filters
 * the characters first and then re-encodes its result to accept one spelling only.
 */
#include "platform/base/Base64.h"

#include <openssl/evp.h>

namespace platformbase {
namespace {

bool IsBase64Char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/' || c == '=';
}

}  // namespace

std::string Base64Encode(std::span<const uint8_t> bytes) {
    // Four characters for each started group of three bytes: 4 bytes give 4 * (6 / 3) = 8.
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                  static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::optional<std::vector<uint8_t>> Base64Decode(std::string_view text) {
    if (text.size() % 4 != 0)
        return std::nullopt;
    for (char c : text) {
        if (!IsBase64Char(c))
            return std::nullopt;
    }
    std::vector<uint8_t> out(text.size() / 4 * 3);
    const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    if (n < 0)
        return std::nullopt;
    // EVP_DecodeBlock counts padding as zero bytes: "TQ==" yields 3, and taking off 2 leaves the
    // single byte "M".
    std::size_t size = static_cast<std::size_t>(n);
    if (text.ends_with("=="))
        size -= 2;
    else if (text.ends_with("="))
        size -= 1;
    out.resize(size);
    // EVP_DecodeBlock ignores unused bits and takes "=" in the middle; re-encoding and
    // comparing keeps exactly one text per byte string.
    if (Base64Encode(out) != text)
        return std::nullopt;
    return out;
}

}  // namespace platformbase
