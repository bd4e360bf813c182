/*
 * Checks how a comma-separated list of Base64 public keys is read. A table pairs each text with
 * the expected number of keys, the kind of fault and the entry at fault, and one loop also checks
 * the form of the error text. Freshly generated keys stand for the good entries. The checks after
 * the loop cover the order of the keys and the details given for a refused point.
 */
#include "platform/base/PublicKeyList.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/base/Base64.h"

namespace platformbase {
namespace {

// Gives the Base64 form of bytes written as hex, two digits per byte. An odd last digit would be
// dropped.
std::string KeyText(const std::string& hex) {
    std::vector<uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return Base64Encode(bytes);
}

TEST(PublicKeyList, ReadsTheListAsWrittenAndNamesTheEntryItRefuses) {
    const std::string a = Base64Encode(Ed25519::Generate().publicKey);
    const std::string b = Base64Encode(Ed25519::Generate().publicKey);
    const std::string identity = KeyText("01" + std::string(62, '0'));
    // Entries count from 1, and 0 means no fault. A single bad entry empties the result, so "33
    // bytes" expects no keys although its first key is good. A 32-byte key takes 43 symbols and
    // one "=": 258 bits for 256, so ending in "B" sets an unused bit. Sixty-four times "a" is
    // valid Base64 for 48 bytes, hence WrongLength and not NotBase64.
    const struct {
        const char* why;
        std::string text;
        std::size_t keys;
        KeyListFault fault;
        std::size_t entry;
    } rows[] = {
        {"empty", "", 0, KeyListFault::None, 0},
        {"white space only", " \n", 0, KeyListFault::None, 0},
        {"one key", a, 1, KeyListFault::None, 0},
        {"the key file keygen writes", a + "\n", 1, KeyListFault::None, 0},
        {"CRLF line end", a + "\r\n", 1, KeyListFault::None, 0},
        {"trailing comma", a + ",", 1, KeyListFault::None, 0},
        {"two keys, spaces and an empty entry", " " + a + " ,, \t" + b + " ", 2, KeyListFault::None, 0},
        {"not Base64", a + "," + b.substr(0, 40) + "!!!=", 0, KeyListFault::NotBase64, 2},
        {"white space inside", a.substr(0, 20) + " " + a.substr(20), 0, KeyListFault::NotBase64, 1},
        {"unused bits set", a.substr(0, 42) + "B=", 0, KeyListFault::NotBase64, 1},
        {"no padding", a.substr(0, 43), 0, KeyListFault::NotBase64, 1},
        {"31 bytes", std::string(40, 'A') + "AA==", 0, KeyListFault::WrongLength, 1},
        {"33 bytes", a + "," + std::string(44, 'A'), 0, KeyListFault::WrongLength, 2},
        {"hex, not Base64", std::string(64, 'a'), 0, KeyListFault::WrongLength, 1},
        {"identity point", b + ", " + identity, 0, KeyListFault::RefusedPoint, 2},
        {"all-zero key (order 4)", std::string(43, 'A') + "=", 0, KeyListFault::RefusedPoint, 1},
        {"order 8", KeyText("26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc05"), 0,
         KeyListFault::RefusedPoint, 1},
        {"non-canonical y", KeyText("f0ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f"), 0,
         KeyListFault::RefusedPoint, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        const PublicKeyList list = ParsePublicKeyList(row.text);
        EXPECT_EQ(list.Fault, row.fault) << list.Error;
        EXPECT_EQ(list.Keys.size(), row.keys);
        EXPECT_EQ(list.Entry, row.entry);
        EXPECT_EQ(list.Ok(), list.Error.empty());
        if (!list.Ok()) {
            // rfind with position 0 tests for a prefix: the message must begin with the entry's
            // number and the opening quote of its text.
            EXPECT_EQ(list.Error.rfind("entry " + std::to_string(row.entry) + " (\"", 0), 0u) << list.Error;
        }
    }
    const PublicKeyList two = ParsePublicKeyList(a + "," + b + "\n");
    ASSERT_EQ(two.Keys.size(), 2u);
    EXPECT_EQ(Base64Encode(two.Keys[1]), b);
    // PointFault tells why the point was refused, which Fault alone (RefusedPoint) does not, and
    // the message repeats the key text so that the user can find it.
    const PublicKeyList small = ParsePublicKeyList(identity);
    EXPECT_EQ(small.PointFault, PublicKeyFault::SmallOrder);
    EXPECT_NE(small.Error.find(identity), std::string::npos) << small.Error;
    EXPECT_NE(small.Error.find("small order"), std::string::npos) << small.Error;
}

}  // namespace
}  // namespace platformbase
