/*
 * Checks the codec helpers for hex, Base64, digests, HMAC, signing, concatenation, key derivation
 * and AES against published vectors, hand-written texts and the openssl command. Simpler helpers
 * serve as the yardstick for later ones: UnHex turns expected digests into bytes, Md5String gives
 * the expected signatures, and Sha256 with Concat rebuilds derived keys. The AES tests rely on one
 * box layout, a 16-byte IV followed by padded CBC blocks, and damage chosen bytes of it to reach
 * particular padding errors. Decryption into a caller's buffer is held to the results of the form
 * that returns a vector.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/CorruptInputs.h"
#include "zelk/core/base/Exception.h"
#include "zelk/core/encryptors/CryptographicException.h"
#include "zelk/core/encryptors/OpensslCli.h"
#include "zelk/core/utils/CodecUtils.h"
#include "zelk/core/utils/StringUtils.h"
#include "zelk/core/utils/detail/GeneralNumber.h"

namespace zelk::core {
namespace {

using Bytes = std::vector<uint8_t>;
using ordered_json = nlohmann::ordered_json;

Bytes Repeat(uint8_t value, size_t count) {
    return Bytes(count, value);
}
Bytes FromText(const std::string& s) {
    return {s.begin(), s.end()};
}
Bytes Range(uint8_t first, uint8_t last) {
    Bytes out;
    // The counter is an int because a uint8_t would wrap from 255 to 0 and never end the loop when
    // last is 255, as in Range(0, 255).
    for (int b = first; b <= last; ++b)
        out.push_back(static_cast<uint8_t>(b));
    return out;
}

TEST(CodecUtilsHex, EncodesLowerCaseAndDecodesEitherCase) {
    EXPECT_EQ(CodecUtils::Hex(Bytes{0x0a, 0xff}), "0aff");
    EXPECT_EQ(CodecUtils::Hex(Bytes{}), "");
    EXPECT_EQ(CodecUtils::UnHex("0aff"), (Bytes{0x0a, 0xff}));
    EXPECT_EQ(CodecUtils::UnHex("0AFF"), (Bytes{0x0a, 0xff}));
    EXPECT_EQ(CodecUtils::UnHex("abc"), (Bytes{0xab}));  // trailing odd digit ignored
    EXPECT_EQ(CodecUtils::UnHex(""), Bytes{});
    const Bytes all = Range(0, 255);
    EXPECT_EQ(CodecUtils::UnHex(CodecUtils::Hex(all)), all);
}

TEST(CodecUtilsHex, NonHexPairIsAFormatError) {
    // In "0aX1" the first pair is valid, so the error must also come from later pairs, and " 1"
    // shows that blanks are not skipped.
    for (const char* bad : {"0g", "zz", "0aX1", " 1"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW((void)CodecUtils::UnHex(bad), FormatException);
    }
}

TEST(CodecUtilsBase64, Rfc4648Vectors) {
    // The lengths 0 to 6 cover every remainder modulo 3, and so outputs with no, one and two
    // padding characters.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : cases) {
        SCOPED_TRACE(plain);
        EXPECT_EQ(CodecUtils::Base64(StringUtils::StringToBytes(plain)), encoded);
    }
    // No line breaks however long the input.
    EXPECT_EQ(CodecUtils::Base64(Repeat(0, 300)).find('\n'), std::string::npos);
}

TEST(CodecUtilsDigest, Md5Rfc1321Suite) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [input, digest] : cases) {
        SCOPED_TRACE(input);
        EXPECT_EQ(CodecUtils::Md5String(input), digest);
        EXPECT_EQ(CodecUtils::Md5String(StringUtils::StringToBytes(input)), digest);
        // Md5 returns the raw 16 bytes, while Md5String returns them as lower-case hex, so the
        // expected text is decoded before comparing.
        EXPECT_EQ(CodecUtils::Md5(input), CodecUtils::UnHex(digest));
    }
}

TEST(CodecUtilsDigest, Sha256Fips180Vectors) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& [input, digest] : cases) {
        // The trace is cut to 20 characters because the last input is a million characters long.
        SCOPED_TRACE(input.substr(0, 20));
        EXPECT_EQ(CodecUtils::Hex(CodecUtils::Sha256(input)), digest);
    }
}

// One key and message with the expected MAC under both hash functions, so a single loop can check
// SHA-1 and SHA-256 on the same input.
struct HmacCase {
    const char* name;
    Bytes key;
    Bytes data;
    std::string sha1;    // RFC 2202
    std::string sha256;  // RFC 4231; a shorter text is a truncated expectation
};

std::vector<HmacCase> HmacCases() {
    return {
        {"1", Repeat(0x0b, 20), FromText("Hi There"), "b617318655057264e28bc0b6fb378c8ef146be00",
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"2", FromText("Jefe"), FromText("what do ya want for nothing?"),
         "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {"3", Repeat(0xaa, 20), Repeat(0xdd, 50), "125d7342b9ac11cd91a39af48aa17b4f63f175d3",
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {"4", Range(0x01, 0x19), Repeat(0xcd, 50), "4c9007f4026250c6bc8414f9bf50c86c2d7235da",
         "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {"5", Repeat(0x0c, 20), FromText("Test With Truncation"), "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04",
         "a3b6167473100ee06e0c796c2955552b"},
    };
}

TEST(CodecUtilsHmac, Rfc2202AndRfc4231Vectors) {
    for (const auto& c : HmacCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CodecUtils::HmacSha1String(c.key, c.data), c.sha1);
        // The actual text is cut to the length of the expected one. Full vectors compare all 64
        // hex digits, while case 5 compares only the first 32, that is 16 of the 32 bytes.
        EXPECT_EQ(CodecUtils::HmacSha256String(c.key, c.data).substr(0, c.sha256.size()), c.sha256);
        EXPECT_EQ(CodecUtils::HmacSha1(c.key, c.data).size(), 20u);
        EXPECT_EQ(CodecUtils::HmacSha256(c.key, c.data).size(), 32u);
    }
}

// SHA-1 and SHA-256 both work on 64-byte blocks, and HMAC replaces a longer key by its hash. Keys
// of 80 and 131 bytes take that path, which the shorter keys in HmacCases do not reach.
TEST(CodecUtilsHmac, KeysLongerThanABlockAreHashedFirst) {
    const Bytes key80 = Repeat(0xaa, 80);
    EXPECT_EQ(CodecUtils::HmacSha1String(
                  key80, std::string_view("Test Using Larger Than Block-Size Key - Hash Key First")),
              "aa4ae5e15272d00e95705637ce8a3b55ed402112");
    EXPECT_EQ(CodecUtils::HmacSha1String(
                  key80, std::string_view(
                             "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data")),
              "e8e99d0f45237d786d6bbaa7965c7808bbff1a91");
    const Bytes key131 = Repeat(0xaa, 131);
    EXPECT_EQ(CodecUtils::HmacSha256String(
                  key131, std::string_view("Test Using Larger Than Block-Size Key - Hash Key First")),
              "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
    EXPECT_EQ(
        CodecUtils::HmacSha256String(
            key131, std::string_view("This is a test using a larger than block-size key and a larger than "
                                     "block-size data. The key needs to be hashed before being used by the "
                                     "HMAC algorithm.")),
        "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2");
}

TEST(CodecUtilsHmac, StringOverloadsUseUtf8Bytes) {
    const std::string key = "Jefe";
    const std::string data = "what do ya want for nothing?";
    const std::string expected = "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843";
    // Text and byte arguments are mixed in each combination that includes a string; all must give
    // the same MAC, since the characters are used as they are encoded.
    EXPECT_EQ(CodecUtils::HmacSha256String(key, data), expected);
    EXPECT_EQ(CodecUtils::HmacSha256String(key, FromText(data)), expected);
    EXPECT_EQ(CodecUtils::HmacSha256String(FromText(key), data), expected);
    EXPECT_EQ(CodecUtils::HmacSha1String(key, data), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
    // An empty key is a valid HMAC key, distinct from no call at all.
    EXPECT_EQ(CodecUtils::HmacSha256String("", ""),
              "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad");
}

// The signature is the MD5 hex of key=value entries joined with "&", with the salt appended
// directly and no separator: a=1 and b=2 with salt "s" hash as "a=1&b=2s". With no entries only
// the salt is hashed. Both overloads must sort, since ordered_json keeps the insertion order b, a.
TEST(CodecUtilsSign, JoinsSortedEntriesAndSalt) {
    EXPECT_EQ(CodecUtils::Sign(ObjectMap{}, "s"), CodecUtils::Md5String("s"));
    EXPECT_EQ(CodecUtils::Sign(ordered_json::object(), "s"), CodecUtils::Md5String("s"));
    EXPECT_EQ(CodecUtils::Sign(ObjectMap{{"b", 2}, {"a", 1}}, "s"), CodecUtils::Md5String("a=1&b=2s"));
    EXPECT_EQ(CodecUtils::Sign(ordered_json{{"b", 2}, {"a", 1}}, "s"), CodecUtils::Md5String("a=1&b=2s"));
}

TEST(CodecUtilsSign, KeysSortLinguisticallyNotByCodeUnit) {
    // Code-unit order would be Sign, Time, app.
    const ordered_json args = {{"Time", 1700000000}, {"Sign", "x"}, {"app", "demo"}};
    EXPECT_EQ(CodecUtils::Sign(args, "salt"), CodecUtils::Md5String("app=demo&Sign=x&Time=1700000000salt"));
    // Letters first, then case (lower before upper), whatever the insertion order.
    const ObjectMap mixed = {{"B", 1}, {"a", 2}, {"b", 3}, {"A", 4}};
    EXPECT_EQ(CodecUtils::Sign(mixed, ""), CodecUtils::Md5String("a=2&A=4&b=3&B=1"));
}

// The two overloads write some values differently, so the same data can sign differently depending
// on the container. JSON gives "true" and "null", while ObjectMap gives "True" and an empty text
// after "b=". A null entry keeps its key in both cases.
TEST(CodecUtilsSign, ValueTextPerOverload) {
    // Same key: a string value and a number value sign alike.
    EXPECT_EQ(CodecUtils::Sign(ordered_json{{"k", "1"}}, "s"), CodecUtils::Sign(ordered_json{{"k", 1}}, "s"));
    const ordered_json json = {{"a", true},
                               {"b", nullptr},
                               {"c", 1.0},
                               {"d", ordered_json{{"x", 1}, {"y", "z"}}},
                               {"e", ordered_json::array({1, "2"})},
                               {"f", -7},
                               {"g", 0.25}};
    // The JSON number 1.0 is written as "1", strings at the top level lose their quotes, and
    // nested objects and arrays become compact JSON in their own order, with inner strings still
    // quoted.
    EXPECT_EQ(CodecUtils::Sign(json, ""),
              CodecUtils::Md5String(R"(a=true&b=null&c=1&d={"x":1,"y":"z"}&e=[1,"2"]&f=-7&g=0.25)"));
    const ObjectMap map = {{"a", true}, {"b", nullptr}, {"c", false}, {"d", "text"}, {"e", 1e20}};
    EXPECT_EQ(CodecUtils::Sign(map, ""), CodecUtils::Md5String("a=True&b=&c=False&d=text&e=1E+20"));
    // A JSON array has no keys to sort or join, so it is refused as an argument error.
    EXPECT_THROW((void)CodecUtils::Sign(ordered_json::array({1}), ""), ArgumentException);
}

TEST(CodecUtilsSign, RefusesValuesNestedTooDeep) {
    // Nested values are signed as their JSON text; 50k levels would overflow the stack.
    // The values are moved in: a copy of such a value would itself recurse.
    ordered_json json = {{"a", 1}};
    json["b"] = ordered_json::parse(test::NestedJsonArrays(50000));
    EXPECT_THROW((void)CodecUtils::Sign(json, "s"), FormatException);
    ObjectMap map{{"a", 1}};
    // Moving the value out of json is fine only because json has already been signed and is not
    // used again.
    map.emplace("b", std::move(json["b"]));
    EXPECT_THROW((void)CodecUtils::Sign(map, "s"), FormatException);
}

TEST(CodecUtilsSign, GeneralNumberFormat) {
    const std::vector<std::pair<double, std::string>> cases = {
        {0.0, "0"},           {1.0, "1"},
        {-2.5, "-2.5"},       {0.1, "0.1"},
        {0.0001, "0.0001"},   {0.00001, "1E-05"},
        {1.5e-7, "1.5E-07"},  {123456789012345.0, "123456789012345"},
        {1e15, "1E+15"},      {1.5e300, "1.5E+300"},
        {3.14159, "3.14159"}, {1.0 / 3, "0.3333333333333333"},
    };
    for (const auto& [value, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(detail::FormatGeneral(value), text);
        // Exact equality is intended: the text must carry enough digits to restore the same
        // double, as the 16 digits for 1.0 / 3 do.
        EXPECT_EQ(std::stod(text), value);  // reads back exactly
    }
}

TEST(CodecUtilsConcat, JoinsInOrderSkippingEmpty) {
    const Bytes a{1, 2}, b{}, c{3};
    EXPECT_EQ(CodecUtils::Concat({a, b, c}), (Bytes{1, 2, 3}));
    const std::vector<Bytes> list{a, b, c, a};
    EXPECT_EQ(CodecUtils::Concat(list), (Bytes{1, 2, 3, 1, 2}));
    EXPECT_EQ(CodecUtils::Concat({}), Bytes{});
}

// The key stream is a hash chain, SHA-256 of the passphrase, then SHA-256 of each previous digest,
// and the result is its first count bytes. For 40 bytes that is all 32 of h1 and the first 8 of
// h2. A shorter key is therefore a prefix of a longer one from the same passphrase.
TEST(CodecUtilsDeriveKey, IteratedSha256) {
    const Bytes h1 = CodecUtils::Sha256("pass");
    const Bytes h2 = CodecUtils::Sha256(h1);
    const Bytes h3 = CodecUtils::Sha256(h2);
    EXPECT_EQ(CodecUtils::DeriveKeyBytes("pass", 0), Bytes{});
    EXPECT_EQ(CodecUtils::DeriveKeyBytes("pass", 16), Bytes(h1.begin(), h1.begin() + 16));
    EXPECT_EQ(CodecUtils::DeriveKeyBytes("pass", 32), h1);
    Bytes forty = h1;
    forty.insert(forty.end(), h2.begin(), h2.begin() + 8);
    EXPECT_EQ(CodecUtils::DeriveKeyBytes("pass", 40), forty);
    EXPECT_EQ(CodecUtils::DeriveKeyBytes("pass", 96), CodecUtils::Concat({h1, h2, h3}));
    EXPECT_THROW((void)CodecUtils::DeriveKeyBytes("pass", -1), ArgumentOutOfRangeException);
}

TEST(CodecUtilsAes, RoundTripAndOutputLayout) {
    for (size_t n :
         {size_t{0}, size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{100}, size_t{9} << 20}) {
        SCOPED_TRACE(n);
        const Bytes plain = Repeat(0x5a, n);
        const Bytes box = CodecUtils::AESEncrypt(plain, "pw");
        // 16 bytes of IV come first, then the padded text. Padding adds 1 to 16 bytes, so a
        // multiple of 16 still gains a whole block: n = 15 gives 32 bytes, n = 16 gives 48, and
        // empty input gives 32.
        EXPECT_EQ(box.size(), 16 + 16 * (n / 16 + 1));
        EXPECT_EQ(CodecUtils::AESDecrypt(box, "pw"), plain);
    }
}

TEST(CodecUtilsAes, FreshIvEveryCall) {
    const Bytes plain = FromText("same input");
    const Bytes a = CodecUtils::AESEncrypt(plain, "pw");
    const Bytes b = CodecUtils::AESEncrypt(plain, "pw");
    // The first 16 bytes are the IV. Decrypt reads it back from there, which is why both different
    // boxes open with only the passphrase.
    EXPECT_NE(Bytes(a.begin(), a.begin() + 16), Bytes(b.begin(), b.begin() + 16));
    EXPECT_NE(a, b);
    EXPECT_EQ(CodecUtils::AESDecrypt(a, "pw"), plain);
    EXPECT_EQ(CodecUtils::AESDecrypt(b, "pw"), plain);
}

TEST(CodecUtilsAes, ShortInputIsAnArgumentError) {
    try {
        (void)CodecUtils::AESDecrypt(Repeat(1, 15), "pw");
        FAIL() << "no error";
    } catch (const ArgumentException& e) {
        // The message is compared exactly, so changing its wording breaks this test and its
        // counterpart for the buffer form.
        EXPECT_STREQ(e.what(), "密文长度无效。");
    }
    EXPECT_THROW((void)CodecUtils::AESDecrypt(Bytes{}, "pw"), ArgumentException);
}

// A box of 20 plain bytes damaged four ways: IV only, a partial block, a truncated box, and
// a flip in the second last block, which flips the last padding byte (0x0c -> 0x8c)
// whatever the random IV was.
std::vector<Bytes> DamagedBoxes(const Bytes& box) {
    Bytes flipped = box;
    // In CBC a flipped cipher bit flips the same bit of the next plain block. For a 48-byte box,
    // size - 17 is index 31, the last byte of the first cipher block, so it changes the final
    // padding byte at index 47. 0x8c is 140, more than the 16 a pad length may be.
    flipped[flipped.size() - 17] ^= 0x80;
    return {Bytes(box.begin(), box.begin() + 16), Bytes(box.begin(), box.begin() + 17),
            Bytes(box.begin(), box.end() - 1), flipped};
}

TEST(CodecUtilsAes, DamagedCipherTextGivesACleanError) {
    const Bytes box = CodecUtils::AESEncrypt(FromText("0123456789abcdef0123"), "pw");
    const std::vector<Bytes> damaged = DamagedBoxes(box);
    for (size_t i = 0; i < damaged.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_THROW((void)CodecUtils::AESDecrypt(damaged[i], "pw"), CryptographicException);
    }
    // Garbage of every length: an error or some bytes, never a crash.
    for (size_t n = 16; n < 80; ++n) {
        // The fill byte changes with n, so IVs and blocks differ between lengths. Only
        // CryptographicException is caught below; an exception of another type fails the test.
        const Bytes garbage = Repeat(static_cast<uint8_t>(n * 7), n);
        try {
            (void)CodecUtils::AESDecrypt(garbage, "pw");
        } catch (const CryptographicException&) {
        }
    }
}

// AESDecrypt into a caller's buffer: the plain bytes at the front, the rest untouched.
TEST(CodecUtilsAesIntoBuffer, RoundTripsIntoExactAndRoomyBuffers) {
    for (size_t n :
         {size_t{0}, size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{100}, (size_t{1} << 20) + 3}) {
        SCOPED_TRACE(n);
        Bytes plain(n);
        for (size_t i = 0; i < n; ++i)
            plain[i] = static_cast<uint8_t>(i * 13 + 1);
        const Bytes box = CodecUtils::AESEncrypt(plain, "pw");
        // Two buffer sizes are tried: exactly n, and the longest plain text that gives a box of
        // this size. For n = 16 the box has 48 bytes and the rooms are 16 and 31. Both are smaller
        // than the 32 bytes of padded text, so the padding cannot simply be decrypted into the
        // buffer. For n = 15 the two sizes coincide.
        for (size_t room : {n, box.size() - 17}) {
            SCOPED_TRACE(room);
            Bytes buffer(room, 0xEE);
            ASSERT_EQ(CodecUtils::AESDecrypt(box, "pw", buffer), n);
            EXPECT_TRUE(std::equal(plain.begin(), plain.end(), buffer.begin()));
            // Every byte behind the plain text must still hold the 0xEE filler, which shows that
            // neither padding nor scratch data was written there.
            EXPECT_EQ(std::count(buffer.begin() + static_cast<std::ptrdiff_t>(n), buffer.end(), 0xEE),
                      static_cast<std::ptrdiff_t>(room - n));
        }
    }
}

TEST(CodecUtilsAesIntoBuffer, ABufferTooSmallIsAnArgumentErrorAndStaysUntouched) {
    // One byte, two partial-block lengths and one exact multiple of 16 are tried, each with a
    // buffer one byte short; for n = 1 that buffer is empty.
    for (size_t n : {size_t{1}, size_t{20}, size_t{32}, size_t{5000}}) {
        SCOPED_TRACE(n);
        const Bytes box = CodecUtils::AESEncrypt(Repeat(0x42, n), "pw");
        Bytes buffer(n - 1, 0xEE);
        try {
            (void)CodecUtils::AESDecrypt(box, "pw", buffer);
            FAIL() << "no error";
        } catch (const ArgumentException& e) {
            // The message must name the size that was needed, so a caller can see how large the
            // buffer has to be.
            EXPECT_NE(std::string(e.what()).find(std::to_string(n)), std::string::npos) << e.what();
        }
        EXPECT_EQ(buffer, Repeat(0xEE, n - 1));
    }
}

TEST(CodecUtilsAesIntoBuffer, BadInputFailsAsTheVectorFormDoesWithoutWriting) {
    const Bytes box = CodecUtils::AESEncrypt(FromText("0123456789abcdef0123"), "pw");
    // As large as the whole box, so none of the failures below can come from lack of room.
    Bytes buffer(box.size(), 0xEE);
    try {
        (void)CodecUtils::AESDecrypt(Repeat(1, 15), "pw", buffer);
        FAIL() << "no error";
    } catch (const ArgumentException& e) {
        EXPECT_STREQ(e.what(), "密文长度无效。");
    }
    const std::vector<Bytes> damaged = DamagedBoxes(box);
    for (size_t i = 0; i < damaged.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_THROW((void)CodecUtils::AESDecrypt(damaged[i], "pw", buffer), CryptographicException);
        // For the flipped box the fault shows only once the last block is decrypted, yet the first
        // block must not have reached the buffer. The padding therefore has to be checked before
        // any plain byte is written.
        EXPECT_EQ(buffer, Repeat(0xEE, box.size()));
    }
    // Our padding check agrees with the cipher's own: the last plain byte swept through all
    // 256 values (by flipping the block before it) over 15 bytes of b, for every b that
    // makes a pad length valid. Each pad length 1..16 is accepted somewhere, the rest refused.
    int accepted = 0;
    for (uint8_t b = 1; b <= 16; ++b) {
        // 31 bytes and one byte of padding fill two blocks, so the box is 48 bytes and its last
        // plain byte starts as 0x01.
        const Bytes base = CodecUtils::AESEncrypt(Repeat(b, 31), "pw");  // last block: 15 x b, 0x01
        for (int flip = 0; flip < 256; ++flip) {
            Bytes swept = base;
            // Index 31 again, so the last plain byte becomes 0x01 ^ flip and takes each value
            // once. The first plain block turns to garbage, which does no harm because both forms
            // are only compared with each other.
            swept[swept.size() - 17] ^= static_cast<uint8_t>(flip);
            // Stays empty when the vector form throws, so it records both the outcome and the
            // bytes for the comparison below.
            std::optional<Bytes> viaVector;
            try {
                viaVector = CodecUtils::AESDecrypt(swept, "pw");
            } catch (const CryptographicException&) {
            }
            Bytes out(swept.size());
            try {
                // The call returns the plain length, and shrinking to it drops the unused tail so
                // the two results can be compared whole.
                out.resize(CodecUtils::AESDecrypt(swept, "pw", out));
                ASSERT_TRUE(viaVector) << int{b} << " " << flip;
                ASSERT_EQ(out, *viaVector) << int{b} << " " << flip;
                ++accepted;
            } catch (const CryptographicException&) {
                ASSERT_FALSE(viaVector) << int{b} << " " << flip;
            }
        }
    }
    // For b = 4, flip 0 leaves the valid pad 0x01, and flip 5 makes the last byte 4 behind three
    // more fours, a valid pad of 4. Other flips give a length the bytes before it do not match.
    // For b = 1 the two cases are the same flip, hence 15 and not 16.
    EXPECT_EQ(accepted, 16 + 15);  // pad 1 for every b, pad b for b = 2..16
}

TEST(CodecUtilsAes, InteroperatesWithTheOpensslCommand) {
    // The command takes a raw key rather than a passphrase, so the key is derived here the way
    // AESEncrypt must derive it: 32 bytes for AES-256.
    const std::string keyHex = CodecUtils::Hex(CodecUtils::DeriveKeyBytes("launch-pass", 32));
    for (size_t n : {0u, 5u, 16u, 1000u}) {
        SCOPED_TRACE(n);
        Bytes plain(n);
        for (size_t i = 0; i < n; ++i)
            plain[i] = static_cast<uint8_t>(i * 31 + 7);

        // Ours -> openssl enc -d.
        const Bytes box = CodecUtils::AESEncrypt(plain, "launch-pass");
        const std::string ivHex = CodecUtils::Hex(std::span(box).first(16));
        Bytes decrypted;
        // openssl gets the IV as a separate argument, so only the bytes after the first 16 are
        // passed as cipher text.
        ASSERT_TRUE(test::OpensslEnc("-aes-256-cbc", true, keyHex, ivHex, Bytes(box.begin() + 16, box.end()),
                                     decrypted));
        EXPECT_EQ(decrypted, plain);

        // openssl enc -> ours.
        const std::string fixedIv = "000102030405060708090a0b0c0d0e0f";
        Bytes cipher;
        ASSERT_TRUE(test::OpensslEnc("-aes-256-cbc", false, keyHex, fixedIv, plain, cipher));
        // Putting the IV in front of openssl's output rebuilds the box layout. A fixed IV works
        // here because AESDecrypt takes whatever IV the box starts with.
        EXPECT_EQ(
            CodecUtils::AESDecrypt(CodecUtils::Concat({CodecUtils::UnHex(fixedIv), cipher}), "launch-pass"),
            plain);
    }
}

}  // namespace
}  // namespace zelk::core
