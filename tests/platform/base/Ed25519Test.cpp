/*
 * Checks which Ed25519 public keys are refused, that a refused key verifies nothing, and that
 * Base64 has a single accepted spelling. Keys are written as hex tables and go through
 * Ed25519::Check. One of them is then used with a forged signature against plain verification,
 * verification under a key list and signed modules, so the refusal is shown to hold on each of
 * these paths.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/Base64.h"
#include "platform/base/Ed25519.h"
#include "platform/base/PublicKeyList.h"
#include "platform/coderuntime/CodeRuntimeException.h"
#include "platform/coderuntime/SignedModule.h"

namespace platformbase {
namespace {

// Takes two hex digits per byte, first byte first, so the text needs twice as many digits as the
// key has bytes. A shorter text makes substr or stoi throw, and extra digits are ignored.
PublicKey FromHex(const std::string& hex) {
    PublicKey key{};
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    return key;
}

// The span points into the string and copies nothing. A temporary such as `message + "!"`
// therefore works only within the expression that makes it.
std::span<const uint8_t> Bytes(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// The eight points whose order divides 8, each in its canonical encoding.
const std::vector<std::pair<const char*, std::string>> kSmallOrder = {
    {"identity (order 1)", "0100000000000000000000000000000000000000000000000000000000000000"},
    {"order 2", "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f"},
    {"order 4", "0000000000000000000000000000000000000000000000000000000000000000"},
    {"order 4, other sign", "0000000000000000000000000000000000000000000000000000000000000080"},
    {"order 8", "26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc05"},
    {"order 8, other sign", "26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc85"},
    {"order 8, -y", "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a"},
    {"order 8, -y, other sign", "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac03fa"},
};

TEST(Ed25519, CheckRefusesSmallOrderNonCanonicalAndOffCurveKeys) {
    for (const auto& [why, hex] : kSmallOrder) {
        SCOPED_TRACE(why);
        EXPECT_EQ(Ed25519::Check(FromHex(hex)), PublicKeyFault::SmallOrder);
    }
    // Encodings are little-endian and p is 2^255 - 19, so "ed ff ... 7f" is p itself and "f0 ff
    // ... 7f" is p + 3. The latter stands for a point of large order, so only its spelling can get
    // it refused.
    const struct {
        const char* why;
        std::string hex;
        PublicKeyFault fault;
    } rows[] = {
        {"y = p (0 again)", "edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
         PublicKeyFault::NonCanonical},
        {"y = p + 3, a point of large order",
         "f0ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", PublicKeyFault::NonCanonical},
        {"y = 2^255 - 1", "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
         PublicKeyFault::NonCanonical},
        {"identity with the sign bit", "0100000000000000000000000000000000000000000000000000000000000080",
         PublicKeyFault::NonCanonical},
        {"y = 2 is on no point", "0200000000000000000000000000000000000000000000000000000000000000",
         PublicKeyFault::NotOnCurve},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(Ed25519::Check(FromHex(row.hex)), row.fault);
    }
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(Ed25519::Check(Ed25519::Generate().publicKey), PublicKeyFault::None);
}

// Under the identity key, R = identity and S = 0 satisfy the verification equation for
// every message; OpenSSL alone accepts that signature.
TEST(Ed25519, ASmallOrderKeyVerifiesNoForgedSignatureForManifestsOrModules) {
    const PublicKey identity = FromHex(kSmallOrder[0].second);
    std::array<uint8_t, 64> forged{};
    forged[0] = 1;
    const std::string message = "any manifest at all";
    EXPECT_FALSE(Ed25519::Verify(identity, Bytes(message), forged));
    // The identity key stands second, behind a good key, so the list check has to refuse it while
    // trying each key and not just at the front.
    const std::vector<PublicKey> keys{Ed25519::Generate().publicKey, identity};
    EXPECT_FALSE(Ed25519::VerifyAny(keys, Bytes(message), forged));

    // A signed module is its content followed by the 64 signature bytes, which is why the forged
    // signature is appended here.
    std::vector<uint8_t> module(message.begin(), message.end());
    module.insert(module.end(), forged.begin(), forged.end());
    EXPECT_THROW((void)coderuntime::VerifySignedModule(module, {"Forged.dll", "DefaultPackage"}, keys),
                 coderuntime::SignatureException);

    const auto pair = Ed25519::Generate();
    const auto good = Ed25519::Sign(pair.privateKey, Bytes(message));
    EXPECT_TRUE(Ed25519::Verify(pair.publicKey, Bytes(message), good));
    EXPECT_FALSE(Ed25519::Verify(pair.publicKey, Bytes(message + "!"), good));
    EXPECT_FALSE(Ed25519::Verify(pair.publicKey, Bytes(message), std::span(good).first(63)));
}

TEST(Base64, DecodesOnlyTheCanonicalForm) {
    const std::vector<uint8_t> bytes{0xfb, 0xff, 0x00, 0x41};
    EXPECT_EQ(Base64Encode(bytes), "+/8AQQ==");
    EXPECT_EQ(Base64Decode("+/8AQQ=="), bytes);
    // In order: an unused bit set (R is 17, Q is 16), seven characters, a space inside, a trailing
    // line break, padding in the middle, and "-" from the URL alphabet.
    for (const char* bad : {"+/8AQR==", "+/8AQQ=", "+/8A QQ=", "+/8AQQ==\n", "+/=AQQ==", "+/8A-Q=="}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(Base64Decode(bad));
    }
    EXPECT_EQ(Base64Decode(""), std::vector<uint8_t>{});
}

}  // namespace
}  // namespace platformbase
