/*
 * Turns bytes, text and JSON values into hex, Base64, hashes, request signatures and encrypted
 * blocks. The string overloads view their text as bytes and forward to the byte versions, which
 * reach OpenSSL through Digest and Hmac. Both Sign overloads reduce their input to key/value text
 * pairs and meet in SignEntries, which sorts, joins and hashes them. The AES methods share one key
 * derivation and one layout, with the IV in front of the cipher text. The shared state is the
 * digest handles and the collator, each created on first use and then only read.
 */
#include "zelk/core/utils/CodecUtils.h"

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <algorithm>
#include <memory>
#include <utility>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "zelk/core/base/Exception.h"
#include "zelk/core/encryptors/CryptographicException.h"
#include "zelk/core/encryptors/detail/EvpCipher.h"
#include "zelk/core/serializers/BoundedJson.h"
#include "zelk/core/utils/detail/GeneralNumber.h"

namespace zelk::core {
namespace {

using Bytes = CodecUtils::Bytes;
using ByteSpan = CodecUtils::ByteSpan;

// The digest size is also the step by which DeriveKeyBytes grows. The IV size is the offset at
// which cipher text starts in the AES layout, so changing it makes stored data unreadable.
constexpr size_t kSha256Size = 32;
constexpr size_t kAesIvSize = 16;
constexpr size_t kAesKeySize = 32;

// The UTF-8 bytes of a string, viewed in place (no copy for every hash call).
ByteSpan AsBytes(std::string_view text) noexcept {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// ---- digests and MACs ----

const EVP_MD* FetchMd(const char* name) {
    // Fetching searches the OpenSSL providers, so the accessors below do it once per algorithm and
    // keep the handle for the life of the process.
    const EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
    if (md == nullptr) {
        // OpenSSL keeps errors in a per-thread queue. Emptying it before throwing stops a later,
        // unrelated call on this thread from reporting this failure.
        ERR_clear_error();
        throw CryptographicException(std::string("Digest not available: ") + name);
    }
    return md;
}

const EVP_MD* Md5Md() {
    // A local static is initialised once even when threads race here. If FetchMd throws, the
    // static stays uninitialised and the next call tries again.
    static const EVP_MD* const md = FetchMd("MD5");
    return md;
}
const EVP_MD* Sha1Md() {
    static const EVP_MD* const md = FetchMd("SHA1");
    return md;
}
const EVP_MD* Sha256Md() {
    static const EVP_MD* const md = FetchMd("SHA256");
    return md;
}

Bytes Digest(const EVP_MD* md, ByteSpan data) {
    // The buffer is sized from the digest itself, 16 bytes for MD5 and 32 for SHA-256, because
    // EVP_Digest writes the full digest without knowing the buffer's length.
    Bytes out(static_cast<size_t>(EVP_MD_get_size(md)));
    unsigned int len = 0;
    if (EVP_Digest(data.data(), data.size(), out.data(), &len, md, nullptr) != 1) {
        ERR_clear_error();
        throw CryptographicException("Digest failed.");
    }
    return out;
}

Bytes Hmac(const EVP_MD* md, ByteSpan key, ByteSpan data) {
    // OpenSSL reads a null key pointer as "no key given"; an empty key is a valid HMAC key.
    static const uint8_t kNoByte = 0;
    Bytes out(static_cast<size_t>(EVP_MD_get_size(md)));
    unsigned int len = 0;
    const uint8_t* keyData = key.empty() ? &kNoByte : key.data();
    const uint8_t* inData = data.empty() ? &kNoByte : data.data();
    if (HMAC(md, keyData, static_cast<int>(key.size()), inData, data.size(), out.data(), &len) == nullptr) {
        ERR_clear_error();
        throw CryptographicException("HMAC failed.");
    }
    out.resize(len);
    return out;
}

// ---- the signature ----

const icu::Collator& SignCollator() {
    // The root locale: the linguistic order that does not depend on the device's language,
    // so every device signs alike. const methods of a collator are thread-safe.
    static const std::unique_ptr<icu::Collator> collator = [] {
        // ICU reports errors through the status variable and does not throw. A failure leaves the
        // static unset, so a later signature attempts the creation again.
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status) || !c)
            throw InvalidOperationException("ICU collator could not be created.");
        return c;
    }();
    return *collator;
}

// Orders keys by collation first. Two different keys that collate as equal are ordered by their
// bytes, so the sorted result does not depend on the order in which the entries arrived.
bool LinguisticLess(const std::string& a, const std::string& b) {
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult r = SignCollator().compareUTF8(a, b, status);
    if (U_FAILURE(status) || r == UCOL_EQUAL)
        return a < b;  // distinct keys keep a fixed order
    return r == UCOL_LESS;
}

// Covers only numbers that are direct values of the signed arguments; those inside nested arrays
// or objects are written by dump().
std::string NumberText(const nlohmann::ordered_json& value) {
    if (value.is_number_float())
        return detail::FormatGeneral(value.get<double>());
    // The library stores large positive integers as unsigned, so this test precedes the signed
    // read. Read as int64_t, 9223372036854775808 would come out negative.
    if (value.is_number_unsigned())
        return std::to_string(value.get<uint64_t>());
    return std::to_string(value.get<int64_t>());
}

// Text of a value in a JSON object: string content or compact JSON.
std::string JsonValueText(const nlohmann::ordered_json& value) {
    // A string is taken without quotes or JSON escapes. Booleans and null fall through to dump()
    // and give true, false and null, unlike in MapValueText.
    if (value.is_string())
        return value.get_ref<const std::string&>();
    if (value.is_number())
        return NumberText(value);
    return value.dump();
}

// Text of a value in a map: the value's plain text form.
std::string MapValueText(const nlohmann::ordered_json& value) {
    // Null leaves the value empty, yet the key still takes part in the signature as "key=".
    if (value.is_null())
        return {};
    if (value.is_boolean())
        return value.get<bool>() ? "True" : "False";
    return JsonValueText(value);
}

using Entry = std::pair<std::string, std::string>;

// Builds the text to be hashed. Entries b=1 and a=x with salt "s" give "a=x&b=1s": the salt
// follows the last value with no separator. Keys and values go in verbatim, without
// percent-encoding. With no entries the result is the MD5 of the salt alone.
std::string SignEntries(std::vector<Entry> entries, std::string_view salt) {
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return LinguisticLess(a.first, b.first); });
    std::string text;
    for (const auto& [key, value] : entries) {
        // Each entry adds at least its "=", so the text is empty only before the first one, even
        // when that key and value are both empty.
        if (!text.empty())
            text += '&';
        text += key;
        text += '=';
        text += value;
    }
    text += salt;
    return CodecUtils::Md5String(text);
}

// One body for both Concat overloads, which pass a list of spans or a span of vectors. The sizes
// are summed first so the result is allocated once.
template <class Arrays>
Bytes ConcatAll(const Arrays& arrays) {
    size_t total = 0;
    for (const auto& a : arrays)
        total += a.size();
    Bytes out;
    out.reserve(total);
    for (const auto& a : arrays)
        out.insert(out.end(), a.begin(), a.end());
    return out;
}

// ---- AES ----

Bytes AesKey(std::string_view password) {
    // 32 bytes are exactly one SHA-256 digest, so the key is SHA-256(password) and the stretching
    // loop does not run. The same password always gives the same key; the random IV is what makes
    // two encryptions differ.
    return CodecUtils::DeriveKeyBytes(password, kAesKeySize);
}

// Returns 0 to 15, or -1 for a character that is not a hex digit, which UnHex turns into an
// exception. For example 'F' gives 'F' - 'A' + 10 = 15.
int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string CodecUtils::Hex(ByteSpan data) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(data.size() * 2, '\0');
    for (size_t i = 0; i < data.size(); ++i) {
        // The high half of the byte comes first, so 0xA7 becomes "a7". UnHex reads the pairs in
        // the same order.
        out[2 * i] = kDigits[data[i] >> 4];
        out[2 * i + 1] = kDigits[data[i] & 0x0f];
    }
    return out;
}

CodecUtils::Bytes CodecUtils::UnHex(std::string_view data) {
    // The integer division drops an odd last digit: "abc" has room for one byte, 0xab, and the "c"
    // is never looked at.
    Bytes out(data.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) {
        const int hi = HexValue(data[2 * i]);
        const int lo = HexValue(data[2 * i + 1]);
        // Prefixes and separators are rejected too: in "0x1f" the first pair is '0' and 'x', and
        // 'x' yields -1.
        if (hi < 0 || lo < 0)
            throw FormatException("Could not find any recognizable digits.");
        out[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    return out;
}

std::string CodecUtils::Base64(ByteSpan data) {
    // EVP_EncodeBlock takes an int length: encode in slices of whole 3-byte groups.
    constexpr size_t kSlice = size_t{3} << 28;
    // Every started group of 3 bytes takes 4 characters, so 4 bytes need 4 * ((4 + 2) / 3) = 8.
    std::string out(4 * ((data.size() + 2) / 3), '\0');
    size_t written = 0;
    for (size_t done = 0; done < data.size();) {
        // Only the last slice can have a length that is not a multiple of 3, so padding appears
        // only at the very end. A full slice encodes to 2^30 characters, which still fits the int
        // that EVP_EncodeBlock returns.
        const size_t n = std::min(kSlice, data.size() - done);
        // EVP_EncodeBlock also writes a NUL that it does not count. The next slice overwrites it,
        // and after the last slice it falls on the string's own terminator.
        written += static_cast<size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + written),
                                                       data.data() + done, static_cast<int>(n)));
        done += n;
    }
    out.resize(written);
    return out;
}

// The other HMAC-SHA-256 overloads all end here, so text and the same bytes in a span give equal
// results.
CodecUtils::Bytes CodecUtils::HmacSha256(ByteSpan key, ByteSpan data) {
    return Hmac(Sha256Md(), key, data);
}
CodecUtils::Bytes CodecUtils::HmacSha256(std::string_view key, ByteSpan data) {
    return HmacSha256(AsBytes(key), data);
}
CodecUtils::Bytes CodecUtils::HmacSha256(ByteSpan key, std::string_view data) {
    return HmacSha256(key, AsBytes(data));
}
CodecUtils::Bytes CodecUtils::HmacSha256(std::string_view key, std::string_view data) {
    return HmacSha256(AsBytes(key), AsBytes(data));
}
std::string CodecUtils::HmacSha256String(ByteSpan key, ByteSpan data) {
    return Hex(HmacSha256(key, data));
}
std::string CodecUtils::HmacSha256String(std::string_view key, ByteSpan data) {
    return Hex(HmacSha256(key, data));
}
std::string CodecUtils::HmacSha256String(ByteSpan key, std::string_view data) {
    return Hex(HmacSha256(key, data));
}
std::string CodecUtils::HmacSha256String(std::string_view key, std::string_view data) {
    return Hex(HmacSha256(key, data));
}

// Same arrangement as for SHA-256, with only the digest handle differing.
CodecUtils::Bytes CodecUtils::HmacSha1(ByteSpan key, ByteSpan data) {
    return Hmac(Sha1Md(), key, data);
}
CodecUtils::Bytes CodecUtils::HmacSha1(std::string_view key, ByteSpan data) {
    return HmacSha1(AsBytes(key), data);
}
CodecUtils::Bytes CodecUtils::HmacSha1(ByteSpan key, std::string_view data) {
    return HmacSha1(key, AsBytes(data));
}
CodecUtils::Bytes CodecUtils::HmacSha1(std::string_view key, std::string_view data) {
    return HmacSha1(AsBytes(key), AsBytes(data));
}
std::string CodecUtils::HmacSha1String(ByteSpan key, ByteSpan data) {
    return Hex(HmacSha1(key, data));
}
std::string CodecUtils::HmacSha1String(std::string_view key, ByteSpan data) {
    return Hex(HmacSha1(key, data));
}
std::string CodecUtils::HmacSha1String(ByteSpan key, std::string_view data) {
    return Hex(HmacSha1(key, data));
}
std::string CodecUtils::HmacSha1String(std::string_view key, std::string_view data) {
    return Hex(HmacSha1(key, data));
}

CodecUtils::Bytes CodecUtils::Md5(ByteSpan data) {
    return Digest(Md5Md(), data);
}
CodecUtils::Bytes CodecUtils::Md5(std::string_view data) {
    return Md5(AsBytes(data));
}
std::string CodecUtils::Md5String(ByteSpan data) {
    return Hex(Md5(data));
}
std::string CodecUtils::Md5String(std::string_view data) {
    return Hex(Md5(data));
}
CodecUtils::Bytes CodecUtils::Sha256(ByteSpan data) {
    return Digest(Sha256Md(), data);
}
CodecUtils::Bytes CodecUtils::Sha256(std::string_view data) {
    return Sha256(AsBytes(data));
}

std::string CodecUtils::Sign(const nlohmann::ordered_json& args, std::string_view salt) {
    // Arrays and plain values have no keys to sort by, so they are refused before any work is
    // done.
    if (!args.is_object() && !args.is_null())
        throw ArgumentException("Sign arguments must be a JSON object.");
    BoundedJson::RequireDepth(args);  // nested values are dumped recursively
    std::vector<Entry> entries;
    entries.reserve(args.size());
    if (args.is_object()) {
        for (const auto& [key, value] : args.items())
            entries.emplace_back(key, JsonValueText(value));
    }
    return SignEntries(std::move(entries), salt);
}

std::string CodecUtils::Sign(const ObjectMap& args, std::string_view salt) {
    // Every value is checked before the first one is converted, because MapValueText dumps nested
    // values recursively.
    for (const auto& [key, value] : args)
        BoundedJson::RequireDepth(value);
    std::vector<Entry> entries;
    entries.reserve(args.size());
    for (const auto& [key, value] : args)
        entries.emplace_back(key, MapValueText(value));
    return SignEntries(std::move(entries), salt);
}

CodecUtils::Bytes CodecUtils::Concat(std::initializer_list<ByteSpan> arrays) {
    return ConcatAll(arrays);
}

CodecUtils::Bytes CodecUtils::Concat(std::span<const Bytes> arrays) {
    return ConcatAll(arrays);
}

// Each round hashes the last 32 bytes, which are always the whole previous digest. For length 40
// the first digest gives 32 bytes, one round makes 64, and the final resize cuts to 40. A length
// of 0 gives an empty result, and a shorter key is a prefix of a longer one from the same
// password.
CodecUtils::Bytes CodecUtils::DeriveKeyBytes(std::string_view password, int length) {
    if (length < 0)
        throw ArgumentOutOfRangeException("length must not be negative.");
    const size_t wanted = static_cast<size_t>(length);
    Bytes out = Sha256(password);
    while (out.size() < wanted) {
        // The new digest is held in its own vector, so growing the output cannot invalidate the
        // bytes being inserted.
        const Bytes next = Sha256(ByteSpan(out).last(kSha256Size));
        out.insert(out.end(), next.begin(), next.end());
    }
    out.resize(wanted);
    return out;
}

CodecUtils::Bytes CodecUtils::AESEncrypt(ByteSpan data, std::string_view password) {
    const Bytes key = AesKey(password);
    // The output starts as just the IV. InitCipher reads it from there before RunCipher works on
    // the vector, because the span points into that vector's storage. A 20-byte input pads to 32
    // and returns 48 bytes.
    Bytes out(kAesIvSize);
    detail::SecureRandom(out);
    const auto ctx = detail::NewCipherCtx();
    detail::InitCipher(ctx.get(), detail::Aes256Cbc(), key, ByteSpan(out).first(kAesIvSize), true);
    detail::RunCipher(ctx.get(), data, out, kAesIvSize);
    return out;
}

CodecUtils::Bytes CodecUtils::AESDecrypt(ByteSpan ivPlusCipherData, std::string_view password) {
    // This check must come first: taking the first 16 bytes of a shorter span is undefined
    // behaviour.
    if (ivPlusCipherData.size() < kAesIvSize)
        throw ArgumentException("密文长度无效。");
    const Bytes key = AesKey(password);
    const auto ctx = detail::NewCipherCtx();
    detail::InitCipher(ctx.get(), detail::Aes256Cbc(), key, ivPlusCipherData.first(kAesIvSize), false);
    Bytes out;
    detail::RunCipher(ctx.get(), ivPlusCipherData.subspan(kAesIvSize), out);
    return out;
}

size_t CodecUtils::AESDecrypt(ByteSpan ivPlusCipherData, std::string_view password,
                              std::span<uint8_t> destination) {
    // Same layout and key as the allocating overload, but DecipherInto receives the caller's
    // buffer and returns the plain length.
    if (ivPlusCipherData.size() < kAesIvSize)
        throw ArgumentException("密文长度无效。");
    const Bytes key = AesKey(password);
    const auto ctx = detail::NewCipherCtx();
    return detail::DecipherInto(ctx.get(), detail::Aes256Cbc(), key, ivPlusCipherData.first(kAesIvSize),
                                ivPlusCipherData.subspan(kAesIvSize), destination);
}

}  // namespace zelk::core
