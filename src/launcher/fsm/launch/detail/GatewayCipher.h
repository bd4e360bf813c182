// The envelope of the remote configuration exchange with the API gateway: the request's
// "param" and the answer's "data" are the standard Base64 text of password-based AES
// (`CodecUtils::AESEncrypt`: IV + cipher text) of UTF-8 JSON text. Shared by the launch
// and by the development gateway of `zelk-devserver`, which speaks the other side.
//
//   std::string param = GatewayCipher::Seal(json.dump(), secretKey);
//   std::string text = GatewayCipher::Open(param, secretKey);   // throws on bad input
//
// Thread affinity: pure functions, any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class GatewayCipher {
public:
    /// Base64(AESEncrypt(UTF-8 bytes of `text`, password)).
    static std::string Seal(std::string_view text, std::string_view password);
    /// The inverse. FormatException for text that is not standard padded Base64,
    /// ArgumentException or CryptographicException (from the cipher) for a box that does
    /// not open with `password`.
    static std::string Open(std::string_view base64, std::string_view password);

    /// Strict standard Base64 (RFC 4648 alphabet, "=" padding required, no other
    /// characters); nullopt for anything else.
    static std::optional<std::vector<uint8_t>> DecodeBase64(std::string_view text);
};
