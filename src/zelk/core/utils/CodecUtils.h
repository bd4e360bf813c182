// `CodecUtils`: stateless codecs of the framework: lower-case hex, Base64, MD5, SHA-256,
// HMAC-SHA-1/256, the API gateway signature `Sign`, byte-array joining, the iterated
// SHA-256 key stretch `DeriveKeyBytes` and password-based AES-256-CBC whose output is the
// 16-byte IV followed by the cipher text (decryption also into a caller's buffer).
//
//   auto sign = CodecUtils::Sign(args, salt);                  // 32 lower-case hex digits
//   auto box = CodecUtils::AESEncrypt(StringUtils::StringToBytes(json), password);
//
// Text is taken as UTF-8 bytes. Nothing is caught: bad hex raises FormatException, bad
// cipher text CryptographicException, a too short one ArgumentException("密文长度无效。").
// Thread affinity: every operation may run on any thread at the same time.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "zelk/core/utils/ObjectMap.h"

namespace zelk::core {

class CodecUtils {
public:
    using Bytes = std::vector<uint8_t>;         ///< Bytes a codec returns.
    using ByteSpan = std::span<const uint8_t>;  ///< Bytes a codec reads.

    // Hex and Base64.

    /// Each byte as two lower-case hex digits, no separators.
    static std::string Hex(ByteSpan data);
    /// Byte i from the hex digits at 2i and 2i+1 (either case); a trailing odd digit is
    /// ignored. A pair that is not hex throws FormatException.
    static Bytes UnHex(std::string_view data);
    /// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks).
    static std::string Base64(ByteSpan data);

    // Keyed hashes (RFC 2104); string keys and data are their UTF-8 bytes.

    /// The 32-byte HMAC-SHA-256 of `data` under `key`.
    static Bytes HmacSha256(ByteSpan key, ByteSpan data);
    /// The 32-byte HMAC-SHA-256 of `data` under `key`.
    static Bytes HmacSha256(std::string_view key, ByteSpan data);
    /// The 32-byte HMAC-SHA-256 of `data` under `key`.
    static Bytes HmacSha256(ByteSpan key, std::string_view data);
    /// The 32-byte HMAC-SHA-256 of `data` under `key`.
    static Bytes HmacSha256(std::string_view key, std::string_view data);
    /// `Hex` of the HMAC-SHA-256 of `data` under `key`, 64 characters.
    static std::string HmacSha256String(ByteSpan key, ByteSpan data);
    /// `Hex` of the HMAC-SHA-256 of `data` under `key`, 64 characters.
    static std::string HmacSha256String(std::string_view key, ByteSpan data);
    /// `Hex` of the HMAC-SHA-256 of `data` under `key`, 64 characters.
    static std::string HmacSha256String(ByteSpan key, std::string_view data);
    /// `Hex` of the HMAC-SHA-256 of `data` under `key`, 64 characters.
    static std::string HmacSha256String(std::string_view key, std::string_view data);

    /// The 20-byte HMAC-SHA-1 of `data` under `key`.
    static Bytes HmacSha1(ByteSpan key, ByteSpan data);
    /// The 20-byte HMAC-SHA-1 of `data` under `key`.
    static Bytes HmacSha1(std::string_view key, ByteSpan data);
    /// The 20-byte HMAC-SHA-1 of `data` under `key`.
    static Bytes HmacSha1(ByteSpan key, std::string_view data);
    /// The 20-byte HMAC-SHA-1 of `data` under `key`.
    static Bytes HmacSha1(std::string_view key, std::string_view data);
    /// `Hex` of the HMAC-SHA-1 of `data` under `key`, 40 characters.
    static std::string HmacSha1String(ByteSpan key, ByteSpan data);
    /// `Hex` of the HMAC-SHA-1 of `data` under `key`, 40 characters.
    static std::string HmacSha1String(std::string_view key, ByteSpan data);
    /// `Hex` of the HMAC-SHA-1 of `data` under `key`, 40 characters.
    static std::string HmacSha1String(ByteSpan key, std::string_view data);
    /// `Hex` of the HMAC-SHA-1 of `data` under `key`, 40 characters.
    static std::string HmacSha1String(std::string_view key, std::string_view data);

    // Digests.

    /// The 16-byte MD5 digest (RFC 1321).
    static Bytes Md5(ByteSpan data);
    /// The MD5 digest of the UTF-8 bytes of `data`.
    static Bytes Md5(std::string_view data);
    /// `Hex` of the MD5 digest, 32 characters.
    static std::string Md5String(ByteSpan data);
    /// `Hex` of the MD5 digest of the UTF-8 bytes of `data`.
    static std::string Md5String(std::string_view data);
    /// The 32-byte SHA-256 digest (FIPS 180-4).
    static Bytes Sha256(ByteSpan data);
    /// The SHA-256 digest of the UTF-8 bytes of `data`.
    static Bytes Sha256(std::string_view data);

    // The API gateway signature.

    /// `Md5String` of "k1=v1&k2=v2..." + `salt`, every member of `args` taken, keys in
    /// linguistic order (letters before case: app, Sign, Time). A string value gives its
    /// content, any other value its compact JSON text, numbers in general format
    /// (15-digit whole numbers without point or exponent). `args` must be a JSON object
    /// (null counts as empty), else ArgumentException; a value nested deeper than
    /// `BoundedJson::MaxDepth` is a FormatException.
    static std::string Sign(const nlohmann::ordered_json& args, std::string_view salt);
    /// Same over a map; values take their plain text form: strings as they are, numbers as
    /// above, booleans True and False, null as the empty text, nested values as compact JSON.
    static std::string Sign(const ObjectMap& args, std::string_view salt);

    // Joining.

    /// The bytes of every array in order; empty arrays add nothing.
    static Bytes Concat(std::initializer_list<ByteSpan> arrays);
    /// The bytes of every array in order, for a run-time list of arrays.
    static Bytes Concat(std::span<const Bytes> arrays);

    // Key stretch and password-based AES.

    /// Iterated SHA-256 (not PBKDF2): H1 = SHA-256(password), H(n+1) = SHA-256(Hn); the
    /// first `length` bytes of H1 H2 H3 ... A negative length throws ArgumentOutOfRangeException.
    static Bytes DeriveKeyBytes(std::string_view password, int length);
    /// AES-256-CBC, PKCS#7, key `DeriveKeyBytes(password, 32)`, a fresh random IV per call.
    /// Returns IV (16 bytes) + cipher text: 16 + 16 * (n / 16 + 1) bytes.
    static Bytes AESEncrypt(ByteSpan data, std::string_view password);
    /// The inverse of `AESEncrypt`. Fewer than 16 bytes throws ArgumentException("密文长度无效。");
    /// a wrong password or damaged data throws CryptographicException (padding).
    static Bytes AESDecrypt(ByteSpan ivPlusCipherData, std::string_view password);
    /// `AESDecrypt` into a buffer the caller owns and may reuse, for large data: no memory
    /// for the plain text is allocated. Returns the number of plain bytes written at the
    /// front of `destination`; the rest of it is left as it was. The plain text is at most
    /// ivPlusCipherData.size() - 17 bytes, so a destination of that size always fits. The
    /// errors of `AESDecrypt`, checked before anything is written, and a destination smaller
    /// than the plain text throws ArgumentException (its message names both sizes).
    ///
    ///   std::vector<uint8_t> plain(box.size() - 17);
    ///   plain.resize(CodecUtils::AESDecrypt(box, password, plain));
    static size_t AESDecrypt(ByteSpan ivPlusCipherData, std::string_view password,
                             std::span<uint8_t> destination);
};

}  // namespace zelk::core
