/*
 * Checks the bytes that the plain and the encrypting JSON serializers produce, and how both react
 * to bad input. A sample struct with a number, an enum, a null pointer and containers is turned
 * into bytes, compared with a fixed text and read back. The encrypting serializer is held against
 * a direct encryption of that same text, which ties its output to the plain format.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/CorruptInputs.h"
#include "zelk/core/encryptors/CryptographicException.h"
#include "zelk/core/encryptors/DesEncryptor.h"
#include "zelk/core/serializers/JsonEncryptSerializer.h"
#include "zelk/core/serializers/JsonSerializeUtils.h"
#include "zelk/core/serializers/JsonSerializer.h"
#include "zelk/core/utils/StringUtils.h"

namespace zelk::core {
namespace {

// The gap between the values shows that the number is stored and not the position: Rare appears as
// 2 in the JSON.
enum class EQuality { Common = 0, Rare = 2 };

struct Item {
    std::string Name;
    int Count = 0;
    EQuality Quality = EQuality::Common;
    std::shared_ptr<std::string> Note;  // null member
    std::vector<int> Slots;
    std::map<std::string, double> Stats;
    // Note is compared by content, because shared_ptr equality compares addresses. Two null notes
    // are equal; a null and a set one are not.
    bool operator==(const Item& o) const {
        return Name == o.Name && Count == o.Count && Quality == o.Quality && Slots == o.Slots &&
               Stats == o.Stats && (Note ? o.Note && *Note == *o.Note : !o.Note);
    }
};

// The library finds this pair of functions by argument type. ordered_json keeps the keys in the
// order written here, and kSampleJson depends on that order.
void to_json(nlohmann::ordered_json& j, const Item& i) {
    j = {{"Name", i.Name},       {"Count", i.Count},
         {"Quality", i.Quality}, {"Note", JsonConvert::ToJson(i.Note)},
         {"Slots", i.Slots},     {"Stats", i.Stats}};
}
// at throws when a key is absent, so an incomplete object is an error and does not yield a
// half-filled Item.
void from_json(const nlohmann::ordered_json& j, Item& i) {
    j.at("Name").get_to(i.Name);
    j.at("Count").get_to(i.Count);
    j.at("Quality").get_to(i.Quality);
    i.Note = JsonConvert::FromJson<std::shared_ptr<std::string>>(j.at("Note"));
    j.at("Slots").get_to(i.Slots);
    j.at("Stats").get_to(i.Stats);
}

Item Sample() {
    return {"sword", 2, EQuality::Rare, nullptr, {1, 3}, {{"atk", 1.5}}};
}

const char* kSampleJson =
    R"({"Name":"sword","Count":2,"Quality":2,"Note":null,"Slots":[1,3],"Stats":{"atk":1.5}})";

TEST(JsonSerializer, CompactUtf8JsonOfPublicMembers) {
    JsonSerializer json;
    const auto bytes = json.Serialize(Sample());
    EXPECT_EQ(StringUtils::BytesToString(bytes), kSampleJson);
    EXPECT_EQ(json.Deserialize<Item>(bytes), Sample());
    // Without a type argument the result is the JSON document itself, which can be indexed.
    EXPECT_EQ(json.Deserialize(bytes)["Slots"][1], 3);  // run-time form: the document

    const std::string text = "名字 ✓";
    EXPECT_EQ(StringUtils::BytesToString(json.Serialize(text)), "\"名字 ✓\"");  // UTF-8, no escapes, no mark
}

TEST(JsonSerializer, NullGivesTheEmptyValue) {
    JsonSerializer json;
    const auto null = StringUtils::StringToBytes("null");
    EXPECT_FALSE(json.Deserialize<std::optional<Item>>(null).has_value());
    EXPECT_EQ(json.Deserialize<std::shared_ptr<Item>>(null), nullptr);
    // Even a plain int accepts null and becomes 0; the type need not be able to hold null.
    EXPECT_EQ(json.Deserialize<int>(null), 0);
    EXPECT_EQ(StringUtils::BytesToString(json.Serialize(std::optional<Item>())), "null");
    EXPECT_EQ(*json.Deserialize<std::optional<Item>>(json.Serialize(Sample())), Sample());
}

TEST(JsonSerializer, MalformedOrMisshapenInputIsAFormatError) {
    JsonSerializer json;
    // In turn: no text, a cut-off object, a number where Name needs a string, an array in place of
    // an object, and bytes that are not UTF-8.
    for (const char* bad : {"", "{", "{\"Name\":1}", "[1,2]", "\xff\xfe"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW((void)json.Deserialize<Item>(StringUtils::StringToBytes(bad)), FormatException);
    }
    // A hostile document is refused while it is read, before it is copied out.
    const auto deep = StringUtils::StringToBytes(test::NestedJsonArrays(100000));
    // The target is the raw document type, so no member conversion can be the source of the error;
    // it has to come from the reading.
    EXPECT_THROW((void)json.Deserialize<nlohmann::ordered_json>(deep), FormatException);
}

TEST(JsonSerializer, FacadeUsesOneJsonSerializer) {
    const auto bytes = JsonSerializeUtils::Serialize(Sample());
    EXPECT_EQ(StringUtils::BytesToString(bytes), kSampleJson);
    EXPECT_EQ(JsonSerializeUtils::Deserialize<Item>(bytes), Sample());
    EXPECT_EQ(JsonSerializeUtils::Deserialize(bytes)["Name"], "sword");
}

TEST(JsonEncryptSerializer, StoresTheCipherTextOfTheJson) {
    auto des = std::make_shared<DesEncryptor>("k3y!Zelk", "iv-8byte");
    JsonEncryptSerializer sealed(des);
    const auto bytes = sealed.Serialize(Sample());
    // With a fixed key and IV the encryption is repeatable, so a second, independent call can be
    // compared byte for byte.
    EXPECT_EQ(bytes, des->Encrypt(StringUtils::StringToBytes(kSampleJson)));  // no header, no length
    EXPECT_EQ(StringUtils::BytesToString(bytes).find("sword"), std::string::npos);
    EXPECT_EQ(sealed.Deserialize<Item>(bytes), Sample());
    EXPECT_EQ(sealed.Deserialize(bytes)["Count"], 2);

    JsonEncryptSerializer otherKey(std::make_shared<DesEncryptor>("0therKey", "iv-8byte"));
    EXPECT_THROW((void)otherKey.Deserialize<Item>(bytes), CryptographicException);
    // DES works on 8-byte blocks; cutting 3 bytes from whole blocks leaves a partial one.
    EXPECT_THROW((void)sealed.Deserialize<Item>(std::vector<uint8_t>(bytes.begin(), bytes.end() - 3)),
                 CryptographicException);
    EXPECT_THROW(JsonEncryptSerializer(nullptr), ArgumentNullException);
}

TEST(JsonEncryptSerializer, ArbitraryBytesGiveACleanErrorNeverACrash) {
    auto des = std::make_shared<DesEncryptor>("k3y!Zelk", "iv-8byte");
    JsonEncryptSerializer sealed(des);
    // A fixed seed makes the garbage the same on each run, so a failure can be repeated.
    uint32_t x = 7;
    int errors = 0;
    for (size_t n = 0; n < 200; ++n) {
        std::vector<uint8_t> garbage(n % 41);
        // The low bits of this kind of generator repeat after short periods, so the byte is taken
        // from bit 16 upwards. Unsigned arithmetic wraps, which the generator relies on.
        for (auto& b : garbage)
            b = static_cast<uint8_t>((x = x * 1103515245 + 12345) >> 16);
        // Raw garbage exercises the decryption, while encrypted garbage decrypts properly and has
        // to fail in the JSON stage. Since 41 is odd, each length from 0 to 40 turns up in both
        // groups within the 200 rounds.
        if (n % 2 == 1)
            garbage = des->Encrypt(garbage);  // valid cipher text of garbage JSON
        // Only the library's own exception base is caught; any other exception type escapes and
        // fails the test.
        try {
            (void)sealed.Deserialize<Item>(garbage);
        } catch (const Exception&) {  // CryptographicException or FormatException
            ++errors;
        }
    }
    EXPECT_EQ(errors, 200);
}

}  // namespace
}  // namespace zelk::core
