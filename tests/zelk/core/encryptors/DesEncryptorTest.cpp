/*
 * Checks DES in CBC mode against a published vector, against itself and against the openssl
 * command. Round trips alone would miss a mistake made alike in both directions, which is why the
 * outside references are there. Inputs come from a repeatable byte pattern, with lengths chosen
 * around the 8-byte block. Bad keys, IVs and ciphertext must surface as CryptographicException.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "zelk/core/base/BuildSettings.h"
#include "zelk/core/base/Exception.h"
#include "zelk/core/encryptors/CryptographicException.h"
#include "zelk/core/encryptors/DesEncryptor.h"
#include "zelk/core/encryptors/OpensslCli.h"
#include "zelk/core/utils/CodecUtils.h"
#include "zelk/core/utils/StringUtils.h"

namespace zelk::core {
namespace {

using Bytes = std::vector<uint8_t>;

// DES takes an 8-byte key and, in CBC mode, an 8-byte IV; both strings are exactly that long.
const std::string kKey = "k3y!Zelk";
const std::string kIv = "iv-8byte";
// Single DES sits in OpenSSL's legacy provider. Naming a provider turns off the automatic loading
// of the default one, so both are listed.
const char* kOpensslDes = "-des-cbc -provider legacy -provider default";

Bytes Pattern(size_t n) {
    Bytes out(n);
    // 13 is odd, so the bytes run through all 256 values before repeating: 1, 14, 27 and so on.
    // Swapped or repeated blocks therefore show up in short inputs.
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<uint8_t>(i * 13 + 1);
    return out;
}

TEST(DesEncryptor, Fips81CbcKnownAnswer) {
    // FIPS 81 appendix C: "Now is the time for all " under 0123456789abcdef, IV 1234567890abcdef.
    DesEncryptor des(CodecUtils::UnHex("0123456789abcdef"), CodecUtils::UnHex("1234567890abcdef"));
    const std::string plain = "Now is the time for all ";
    const Bytes cipher = des.Encrypt(StringUtils::StringToBytes(plain));
    ASSERT_EQ(cipher.size(), 32u);  // three blocks and one of padding
    // Only the first 24 bytes belong to the published vector; the last 8 are the enciphered
    // padding block.
    EXPECT_EQ(CodecUtils::Hex(std::span(cipher).first(24)),
              "e5c7cdde872bf27c43e934008c389c0f683788499a7c05f6");
    EXPECT_EQ(des.Decrypt(cipher), Bytes(plain.begin(), plain.end()));
}

TEST(DesEncryptor, RoundTripsEveryLengthWithWholeBlockOutput) {
    DesEncryptor des(kKey, kIv);
    for (size_t n = 0; n <= 17; ++n) {
        SCOPED_TRACE(n);
        const Bytes cipher = des.Encrypt(Pattern(n));
        // Padding is always added, so a full block gains another: 7 bytes give 8, 8 give 16 and 17
        // give 24.
        EXPECT_EQ(cipher.size(), 8 * (n / 8 + 1));
        EXPECT_EQ(des.Decrypt(cipher), Pattern(n));
    }
}

// Large inputs are deciphered in parts side by side: the same bytes as one pass, and the
// same error for damaged padding or a bad IV.
TEST(DesEncryptor, LargeInputsDecipherAsOnePass) {
    DesEncryptor des(kKey, kIv);
    for (size_t n : {size_t{64} << 10, (size_t{200} << 10) + 5, size_t{1} << 20}) {
        SCOPED_TRACE(n);
        const Bytes plain = Pattern(n);
        Bytes cipher = des.Encrypt(plain);
        EXPECT_EQ(des.Decrypt(cipher), plain);
        // In CBC a flipped bit in one cipher block flips the same bit in the next plain block.
        // This byte ends the second-to-last block, so it alters the final padding byte: 8 becomes
        // 72, more than a block can hold.
        cipher[cipher.size() - 9] ^= 0x40;  // a padding byte of the last block
        EXPECT_THROW((void)des.Decrypt(cipher), CryptographicException);
    }
    // The constructor accepts the 9-byte IV; the error comes only on use. The input is a whole
    // number of blocks, so its length is not the cause.
    DesEncryptor longIv(kKey, "123456789");
    EXPECT_THROW((void)longIv.Decrypt(Bytes(size_t{128} << 10, 1)), CryptographicException);
}

TEST(DesEncryptor, StringAndByteConstructorsAgree) {
    DesEncryptor fromText(kKey, kIv);
    DesEncryptor fromBytes(Bytes(kKey.begin(), kKey.end()), Bytes(kIv.begin(), kIv.end()));
    EXPECT_EQ(fromText.Encrypt(Pattern(20)), fromBytes.Encrypt(Pattern(20)));
}

TEST(DesEncryptor, BadInputAndBadKeysThrowCleanly) {
    DesEncryptor des(kKey, kIv);
    const Bytes cipher = des.Encrypt(Pattern(12));
    Bytes flipped = cipher;
    flipped[flipped.size() - 9] ^= 0x40;  // flips a padding byte of the last block
    const std::vector<Bytes> bad = {Pattern(7), Bytes(cipher.begin(), cipher.end() - 1), flipped};
    for (size_t i = 0; i < bad.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_THROW((void)des.Decrypt(bad[i]), CryptographicException);
    }
    // Even empty plaintext enciphers to 8 bytes, so empty ciphertext is never valid.
    EXPECT_THROW((void)des.Decrypt(Bytes{}), CryptographicException);
    // The instance still works after a failed call.
    EXPECT_EQ(des.Decrypt(cipher), Pattern(12));

    DesEncryptor shortKey("1234567", kIv);
    EXPECT_THROW((void)shortKey.Encrypt(Pattern(1)), CryptographicException);
    DesEncryptor longIv(kKey, "123456789");
    EXPECT_THROW((void)longIv.Encrypt(Pattern(1)), CryptographicException);
    // Garbage of any length: an error or some bytes, never a crash.
    for (size_t n = 0; n < 64; ++n) {
        // Both outcomes are allowed because garbage of whole blocks can end in valid padding by
        // chance. An exception of another type would still fail the test.
        try {
            (void)des.Decrypt(Bytes(n, static_cast<uint8_t>(n)));
        } catch (const CryptographicException&) {
        }
    }
}

TEST(DesEncryptor, DefaultsComeFromBuildSettings) {
    BuildSettings::Set("DesKey", "defKey01");
    BuildSettings::Set("DesIv", "defIv-02");
    EXPECT_EQ(DesEncryptor::DefaultKey(), "defKey01");
    EXPECT_EQ(DesEncryptor::DefaultIv(), "defIv-02");
    // The settings are shared static state, so clearing them also keeps these values from later
    // tests. The throws that follow show that the defaults are read on each call, not cached.
    BuildSettings::Clear();
    EXPECT_THROW((void)DesEncryptor::DefaultKey(), InvalidOperationException);
    EXPECT_THROW((void)DesEncryptor::DefaultIv(), InvalidOperationException);
}

TEST(DesEncryptor, InteroperatesWithTheOpensslCommand) {
    DesEncryptor des(kKey, kIv);
    const std::string keyHex = CodecUtils::Hex(StringUtils::StringToBytes(kKey));
    const std::string ivHex = CodecUtils::Hex(StringUtils::StringToBytes(kIv));
    // Empty, partial, exactly one block, and many blocks with a remainder: 1001 bytes pad to 1008.
    for (size_t n : {0u, 3u, 8u, 1001u}) {
        SCOPED_TRACE(n);
        Bytes viaOpenssl;
        // The flag true makes openssl decipher our output; false below makes it encipher, and we
        // decipher the result.
        ASSERT_TRUE(test::OpensslEnc(kOpensslDes, true, keyHex, ivHex, des.Encrypt(Pattern(n)), viaOpenssl));
        EXPECT_EQ(viaOpenssl, Pattern(n));
        Bytes cipher;
        ASSERT_TRUE(test::OpensslEnc(kOpensslDes, false, keyHex, ivHex, Pattern(n), cipher));
        EXPECT_EQ(des.Decrypt(cipher), Pattern(n));
    }
}

}  // namespace
}  // namespace zelk::core
