// The layer's formats read from outside: the built-in files list, manifests, public keys
// and encrypted bundles.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/assetpkg/BuildinFilesList.h"
#include "platform/assetpkg/BundleFile.h"
#include "platform/assetpkg/Crypto.h"
#include "platform/assetpkg/PackageManifest.h"
#include "platform/assetpkg/Packer.h"
#include "support/ScratchDir.h"
#include "support/assetpkg/PackageFixture.h"

namespace {

using namespace assetpkg;
using zelk::core::test::ScratchDir;

// The iterator-range constructor converts each int to a byte, so a row can mix numbers above 127
// with character literals and needs no casts. A value above 255 would lose its high bits without
// any message.
std::vector<uint8_t> Bytes(std::initializer_list<int> b) {
    return {b.begin(), b.end()};
}

TEST(BuildinFilesList, RoundTripsNamesOfEveryLengthForm) {
    // The lengths sit on both sides of the seven-bit steps: 127 is the last that fits one length
    // byte, 128 the first that takes two, and 20000 is past 16383 and takes three. The last name
    // is 13 bytes in UTF-8 but fewer characters, so a length counted in characters would not
    // survive the round trip.
    const std::vector<std::string> names{
        "", "a.bundle", std::string(127, 'x'), std::string(128, 'y'), std::string(20000, 'z'), "界面.bundle"};
    EXPECT_EQ(ReadBuildinFilesList(WriteBuildinFilesList(names)), names);
    EXPECT_EQ(WriteBuildinFilesList({}), Bytes({0, 0, 0, 0}));
    EXPECT_TRUE(ReadBuildinFilesList(Bytes({0, 0, 0, 0})).empty());
    // 128 bytes take two length bytes: 0x80 0x01.
    const auto two = WriteBuildinFilesList({std::string(128, 'q')});
    // Bytes 0 to 3 hold the count, so the first name's length starts at 4. The low seven bits of
    // 128 are 0, which with the continuation bit gives 0x80; the remaining 128 >> 7 = 1 follows as
    // 0x01.
    EXPECT_EQ(two[4], 0x80);
    EXPECT_EQ(two[5], 0x01);
}

TEST(BuildinFilesList, RejectsMalformedLists) {
    // Each list starts with a four-byte little-endian count. In the fifth length byte 0x10 stands
    // for 16 << 28 = 2^32 and 0x08 for 8 << 28 = 2^31. The row with a name after it matters
    // because a length wrapped to 0 would read as an empty name followed by "a", using up every
    // byte and looking well formed.
    const struct {
        const char* why;
        std::vector<uint8_t> bytes;
    } rows[] = {
        {"empty", {}},
        {"short count", Bytes({1, 0, 0})},
        {"negative count", Bytes({0xff, 0xff, 0xff, 0xff})},
        {"count without names", Bytes({1, 0, 0, 0})},
        {"name cut short", Bytes({1, 0, 0, 0, 3, 'a', 'b'})},
        {"length never ends", Bytes({1, 0, 0, 0, 0x80, 0x80})},
        {"length too long", Bytes({1, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01})},
        // 2^32 and 2^31 do not fit the length's signed 32 bits (2^32 was read as 0).
        {"length 2^32", Bytes({1, 0, 0, 0, 0x80, 0x80, 0x80, 0x80, 0x10})},
        {"length 2^32 with a name after", Bytes({2, 0, 0, 0, 0x80, 0x80, 0x80, 0x80, 0x10, 1, 'a'})},
        {"length 2^31", Bytes({1, 0, 0, 0, 0x80, 0x80, 0x80, 0x80, 0x08})},
        {"bytes left over", Bytes({1, 0, 0, 0, 1, 'a', 'b'})},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        // The exact type is part of the check: an exception of another type, such as one from a
        // failed allocation, fails the row too.
        EXPECT_THROW(ReadBuildinFilesList(row.bytes), BuildinFilesListError);
    }
}

// 64 hex digits, the form of a SHA-256 text. It is the hash of no test content, which is enough
// here because parsing has no bundle file to compare it with.
constexpr const char* kHash = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

std::string ManifestJson(const std::string& bundleName, const std::string& assetPath,
                         const std::string& extra = "") {
    return std::string(R"({"package":"P","version":"v1","sequence":1,)") + extra + R"("bundles":[{"name":")" +
           bundleName + R"(","size":5,"sha256":")" + kHash + R"(","encrypted":false}],"assets":[{"path":")" +
           assetPath + R"(","type":"Text","bundle":")" + bundleName + R"("}]})";
}

TEST(PackageManifest, ParsesAndWritesTheSameManifest) {
    const auto m =
        PackageManifest::Parse(ManifestJson("ui.bundle", "Assets/GameRes/UI/Login", R"("expires":99,)"));
    EXPECT_EQ(m.PackageName, "P");
    EXPECT_EQ(m.Sequence, 1);
    EXPECT_EQ(m.Expires, 99);
    ASSERT_NE(m.FindAsset("Assets/GameRes/UI/Login"), nullptr);
    EXPECT_EQ(m.FindBundle("ui.bundle")->Size, 5);
    // Writing, parsing and writing again must reach the same text, since that text is what gets
    // signed.
    EXPECT_EQ(PackageManifest::Parse(m.ToJson()).ToJson(), m.ToJson());
    EXPECT_TRUE(m.CodeModules.empty());

    // The game's code lists keep their order through a round trip.
    const auto code = PackageManifest::Parse(
        ManifestJson("ui.bundle", "Assets/GameRes/UI/Login",
                     R"("codeModules":["Game.dll","Base.dll"],"metadataDescriptors":["M.dll"],)"));
    // "Game.dll" before "Base.dll" is not alphabetical, so sorting the list would show up here.
    // The input also names both lists before "bundles", while ToJson writes them after "assets",
    // so parsing cannot depend on the order of the keys.
    EXPECT_EQ(code.CodeModules, (std::vector<std::string>{"Game.dll", "Base.dll"}));
    EXPECT_EQ(PackageManifest::Parse(code.ToJson()).CodeModules, code.CodeModules);
    EXPECT_EQ(PackageManifest::Parse(code.ToJson()).MetadataDescriptors, std::vector<std::string>{"M.dll"});
}

// The canonical text is what the JSON library writes for the same values (manifests signed
// by earlier builds keep their form), quotes, backslashes, control and non-ASCII
// characters included.
TEST(PackageManifest, TheCanonicalTextIsWhatTheJsonLibraryWrites) {
    PackageManifest m;
    m.PackageName = "P";
    m.PackageVersion = "v1";
    m.Sequence = 7;
    // The first pass leaves out the expiry and both module lists, the second sets them all. The
    // same manifest is reused, so after the loop it still holds the second pass's expiry, which
    // the last check of this test relies on.
    for (const std::optional<int64_t> expires :
         {std::optional<int64_t>(), std::optional<int64_t>(1767225600)}) {
        m.Expires = expires;
        // The game's own module lists are written only when it names them.
        m.CodeModules =
            expires ? std::vector<std::string>{"Game.Main", "Game\"Extra"} : std::vector<std::string>{};
        m.MetadataDescriptors =
            expires ? std::vector<std::string>{"mscorlib.dll"} : std::vector<std::string>{};
        // The fifth member of each bundle stays empty, as the expected JSON built below has no key
        // for it.
        m.Bundles = {{"a\"b.bundle", 5, std::string(64, 'a'), true, {}},
                     {"\u00e9t\u00e9.bundle", 0, std::string(64, 'b'), false, {}}};
        m.Assets = {{"Assets/GameRes/UI/\u00e9", "Type\\with\ttab\x01", "a\"b.bundle"}};
        // The ordered variant keeps keys as inserted, where the library's default object type
        // would sort them. The assignments below therefore fix the expected key order and must not
        // be rearranged.
        nlohmann::ordered_json json = nlohmann::ordered_json::object();
        json["package"] = m.PackageName;
        json["version"] = m.PackageVersion;
        json["sequence"] = m.Sequence;
        // An unset expiry leaves the key out altogether; writing null would change the signed
        // bytes.
        if (expires)
            json["expires"] = *expires;
        json["bundles"] = nlohmann::ordered_json::array();
        for (const auto& b : m.Bundles)
            json["bundles"].push_back(
                {{"name", b.FileName}, {"size", b.Size}, {"sha256", b.Sha256}, {"encrypted", b.Encrypted}});
        json["assets"] = nlohmann::ordered_json::array();
        for (const auto& a : m.Assets)
            json["assets"].push_back(
                {{"path", a.AssetPath}, {"type", a.AssetType}, {"bundle", a.BundleName}});
        if (!m.CodeModules.empty())
            json["codeModules"] = m.CodeModules;
        if (!m.MetadataDescriptors.empty())
            json["metadataDescriptors"] = m.MetadataDescriptors;
        EXPECT_EQ(m.ToJson(), json.dump());
        // The names with quotes, a backslash and control characters have to survive the index as
        // well, because it is accepted only if it matches this text.
        const auto fromIndex = PackageManifest::FromIndex(m.ToIndex(), m.ToJson());
        ASSERT_TRUE(fromIndex);
        EXPECT_EQ(fromIndex->CodeModules, m.CodeModules);
        EXPECT_EQ(fromIndex->MetadataDescriptors, m.MetadataDescriptors);
    }
    m.Bundles.clear();
    m.Assets.clear();
    m.CodeModules.clear();
    m.MetadataDescriptors.clear();
    // Empty bundles and assets are still written as [], while empty module lists lose their keys.
    EXPECT_EQ(m.ToJson(),
              R"({"package":"P","version":"v1","sequence":7,"expires":1767225600,"bundles":[],"assets":[]})");
}

// The index spares a start the parse of the saved manifest, and is believed only when it
// is exactly the signed text: a changed value, a stale index of another version, a cut or
// inflated one, or a text that is not canonical are refused (the caller then parses).
TEST(PackageManifest, AnIndexIsUsedOnlyWhenItIsExactlyTheSignedText) {
    // Going through ToJson gives the canonical text, the only form FromIndex accepts.
    const std::string json =
        PackageManifest::Parse(ManifestJson("ui.bundle", "Assets/GameRes/UI/Login", R"("expires":99,)"))
            .ToJson();
    const auto m = PackageManifest::Parse(json);
    const std::string index = m.ToIndex();
    const auto back = PackageManifest::FromIndex(index, json);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->ToJson(), json);
    EXPECT_EQ(back->Expires, 99);
    ASSERT_NE(back->FindAsset("Assets/GameRes/UI/Login"), nullptr);
    EXPECT_EQ(back->FindBundle("ui.bundle")->Sha256, m.Bundles[0].Sha256);

    // These indexes are well formed and merely describe another manifest, so checking their
    // structure is not enough: they have to be compared with the text.
    auto altered = m;
    altered.Bundles[0].Sha256 = std::string(64, 'f');
    auto other = m;
    other.PackageVersion = "v2";
    auto noAssets = m;
    noAssets.Assets.clear();
    std::string inflated = noAssets.ToIndex();  // ends with its asset order's count, 0
    // The last eight bytes become 2^63 - 1 in little-endian order. The reader must return no value
    // for such a count; an exception from trying to reserve that much would fail the test.
    inflated.replace(inflated.size() - 8, 8, std::string("\xff\xff\xff\xff\xff\xff\xff\x7f", 8));
    // The index's own positions are not believed: the place where the signed text's
    // "assets" begins (after the magic line and the head's length), moved by one, and the
    // look-up order of the two assets swapped (its last two positions).
    auto twoAssets = m;
    twoAssets.Assets.push_back({"Assets/GameRes/UI/Logo", "Text", "ui.bundle"});
    const std::string twoJson = twoAssets.ToJson();
    const std::string twoIndex = PackageManifest::Parse(twoJson).ToIndex();
    // The untouched index has to be accepted first, otherwise the two rows made from it could be
    // refused for some unrelated reason.
    ASSERT_TRUE(PackageManifest::FromIndex(twoIndex, twoJson).has_value());
    const std::size_t split = twoIndex.find('\n') + 1 + 8;
    std::string shifted = twoIndex;
    shifted[split] = static_cast<char>(shifted[split] + 1);
    std::string reordered = twoIndex;
    // This exchanges the last two eight-byte positions. The look-up order does not appear in the
    // JSON, so comparing the text alone would not notice the swap.
    std::swap_ranges(reordered.end() - 16, reordered.end() - 8, reordered.end() - 8);
    const struct {
        const char* row;
        std::string index;
        std::string json;
    } rows[] = {
        {"a changed hash", altered.ToIndex(), json},
        {"another version", other.ToIndex(), json},
        {"cut short", index.substr(0, index.size() - 5), json},
        {"a count beyond the file", inflated, json},
        {"trailing bytes", index + "x", json},
        {"not an index", "{}", json},
        {"a text not in the canonical form", index, " " + json},
        {"the signed text's halves split elsewhere", shifted, twoJson},
        {"a look-up order out of order", reordered, twoJson},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.row);
        // Refusal is an empty result and not an exception, which lets the caller go on to parse.
        // Even one leading space, harmless to a JSON parser, is enough for it.
        EXPECT_FALSE(PackageManifest::FromIndex(row.index, row.json).has_value());
    }
}

TEST(PackageManifest, NamesThatCouldFormPathsAreABadManifest) {
    // Bundle names and versions end up in file names, so a separator or ".." in one could lead out
    // of its folder. The later rows cover broken references, duplicates and wrong types.
    const struct {
        const char* why;
        std::string json;
    } rows[] = {
        {"bundle with a separator", ManifestJson("../x.bundle", "A/b")},
        {"bundle with a backslash", ManifestJson("a\\b", "A/b")},
        {"bundle dot dot", ManifestJson("..", "A/b")},
        {"bundle with a control character", ManifestJson("a\\u0001b", "A/b")},
        {"asset with a dot segment", ManifestJson("u.bundle", "Assets/../etc/passwd")},
        {"absolute asset path", ManifestJson("u.bundle", "/etc/passwd")},
        {"asset with an empty segment", ManifestJson("u.bundle", "Assets//x")},
        {"version with a separator",
         R"({"package":"P","version":"../v","sequence":1,"bundles":[],"assets":[]})"},
        {"negative sequence", R"({"package":"P","version":"v","sequence":-1,"bundles":[],"assets":[]})"},
        {"missing sequence", R"({"package":"P","version":"v","bundles":[],"assets":[]})"},
        {"hash not hex",
         std::string(
             R"({"package":"P","version":"v","sequence":1,"bundles":[{"name":"a","size":1,"sha256":"xyz","encrypted":false}],"assets":[]})")},
        {"asset of an unlisted bundle",
         R"({"package":"P","version":"v","sequence":1,"bundles":[],"assets":[{"path":"a","type":"Text","bundle":"b"}]})"},
        {"code module with a separator", ManifestJson("u.bundle", "A/b", R"("codeModules":["../x.dll"],)")},
        {"code module twice", ManifestJson("u.bundle", "A/b", R"("codeModules":["a.dll","a.dll"],)")},
        {"code list not an array", ManifestJson("u.bundle", "A/b", R"("metadataDescriptors":"a.dll",)")},
        {"not JSON", "{\"package\":"},
        {"not an object", "[1,2]"},
        {"size as text",
         std::string(
             R"({"package":"P","version":"v","sequence":1,"bundles":[{"name":"a","size":"1","sha256":")") +
             kHash + R"(","encrypted":false}],"assets":[]})"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        // Syntax and type errors must arrive as ManifestError too; a JSON library's own exception
        // escaping from Parse would fail the row.
        EXPECT_THROW(PackageManifest::Parse(row.json), ManifestError);
    }
}

TEST(BundleFile, EncryptedBundlesOpenOnlyPastTheirPrefix) {
    ScratchDir dir;
    zelk::test::WriteContent(dir.Path() / "content", {{"UI/Login.txt", "login"}});
    const auto key = Ed25519::Generate();
    const auto packed =
        zelk::test::PackVersion(dir.Path() / "content", dir.Path() / "www", "v1", 1, key, true);
    // A single content file gives a single bundle, so index 0 below is the one holding the login
    // text.
    ASSERT_EQ(packed.BundleFiles.size(), 1u);
    // Comparing 18 bytes with the whole constant also pins the prefix's length, the same 18 that
    // is passed as the offset further down.
    EXPECT_EQ(zelk::test::ReadFile(packed.BundleFiles[0]).substr(0, 18), std::string(kEncryptedBundlePrefix));
    std::string error;
    // At offset 0 the reader meets the prefix where a bundle should begin, and reports that
    // through a null result and the error text.
    EXPECT_EQ(BundleFile::Open(packed.BundleFiles[0], 0, &error), nullptr);
    EXPECT_NE(error.find("not a bundle"), std::string::npos);
    const auto bundle = BundleFile::Open(packed.BundleFiles[0], 18, &error);
    ASSERT_NE(bundle, nullptr) << error;
    // The asset path is the content path below Assets/GameRes without its extension:
    // "UI/Login.txt" is read as "UI/Login".
    const auto bytes = bundle->Read("Assets/GameRes/UI/Login").Bytes;
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "login");
    // An entry the bundle does not hold comes back without bytes and with its own failure kind, so
    // a caller can tell it from damaged data.
    const EntryBytes other = bundle->Read("Assets/GameRes/UI/Other");
    EXPECT_FALSE(other.Bytes);
    EXPECT_EQ(other.Kind, FailureKind::NotFound);
}

}  // namespace
