/*
 * Writes small resource files and checks what Resources::Load makes of them: text, images,
 * atlases, object templates, scenes and materials, and the cache that keeps them. Small helpers
 * build the inputs as strings, either the leading bytes of an image or JSON nested to a chosen
 * depth, so the tests need no binary files beside them. A refused input shows in a null result
 * and, in several tests, in the number of warnings or errors logged. Those counts take in the
 * whole log of a test, so a further load that logs would change them.
 */
#include <string>

#include "platform/engine/AppFixture.h"
#include "platform/engine/detail/JsonDocument.h"
#include "platform/engine/objects/GameObject.h"
#include "platform/engine/render/Material.h"
#include "platform/engine/resources/ObjectTemplate.h"
#include "platform/engine/resources/SceneDocument.h"
#include "platform/engine/resources/Sprite.h"
#include "platform/engine/resources/SpriteAtlas.h"
#include "platform/engine/resources/TextAsset.h"

namespace engine {
namespace {

using ResourcesTest = testing::AppTest;

// Puts the most significant byte first, as PNG stores its numbers: 320 is 0x00000140 and gives the
// bytes 00 00 01 40. Each cast keeps the low eight bits of its shift. The braced list builds the
// string from four characters, so zero bytes stay in it.
std::string BigEndian32(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

// The signature and the IHDR chunk of a PNG file: all the loader reads.
std::string PngHeader(uint32_t width, uint32_t height) {
    // 13 is the length of the IHDR data: four bytes of width, four of height and the five at the
    // end. Those five need their explicit count, because a plain C string would stop at the first
    // zero and keep two of them.
    return std::string("\x89PNG\r\n\x1a\n", 8) + BigEndian32(13) + "IHDR" + BigEndian32(width) +
           BigEndian32(height) + std::string("\x08\x06\x00\x00\x00", 5);
}

// Start of image, an APP0 segment to skip, then a baseline start-of-frame.
std::string JpegHeader(uint16_t width, uint16_t height) {
    // A segment's length counts its own two bytes, so 0x0010 leaves 14 bytes to add. If the two
    // disagreed, a reader skipping by the length would miss the frame marker that follows.
    std::string app0("\xFF\xE0\x00\x10", 4);
    app0 += std::string(14, '\0');
    // A JPEG frame header gives the height before the width, each with the high byte first: 64 x
    // 48 becomes 00 30 00 40. Swapping them would still parse but turn the picture on its side.
    const std::string frame = std::string("\xFF\xC0\x00\x11\x08", 5) + static_cast<char>(height >> 8) +
                              static_cast<char>(height) + static_cast<char>(width >> 8) +
                              static_cast<char>(width);
    return std::string("\xFF\xD8", 2) + app0 + frame + std::string(12, '\0');
}

TEST_F(ResourcesTest, TextAssetsGiveTextWithoutBomAndBytesUnchanged) {
    WriteResource("Config/Globalization.csv", "\xEF\xBB\xBFId,TextEn\n1,Hello\n");
    // The explicit length is needed because the first byte is zero; without it the file would be
    // empty.
    WriteResource("Data/blob.bytes", std::string("\x00\x01\xFF", 3));

    auto csv = Resources::Load<TextAsset>("Config/Globalization");
    ASSERT_NE(csv, nullptr);
    EXPECT_EQ(csv->Name(), "Globalization");
    EXPECT_EQ(csv->Text(), "Id,TextEn\n1,Hello\n");
    // The raw bytes keep the mark that Text() drops: 3 bytes of mark, 10 of the first line and 8
    // of the second.
    EXPECT_EQ(csv->Bytes().size(), 21u);

    auto blob = Resources::Load<TextAsset>("Data/blob");
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(blob->Bytes(), (std::vector<uint8_t>{0x00, 0x01, 0xFF}));
}

TEST_F(ResourcesTest, MissingOrEscapingPathsGiveNullWithoutAnError) {
    WriteResource("Here.txt", "x");
    // Here.txt exists, and "./Here" would reach it under ordinary path rules, so its null result
    // comes from the form of the path and not from a missing file.
    for (const char* path : {"Missing", "Config/Missing", "", "../Resources/Here", "/Here", "./Here"}) {
        EXPECT_EQ(Resources::Load<TextAsset>(path), nullptr) << path;
    }
    EXPECT_EQ(Resources::Load<ObjectTemplate>("Here"), nullptr);  // a file of another kind
    // Absence is an ordinary answer that the caller tests for. Errors are kept for files that
    // exist but cannot be read as their kind.
    EXPECT_TRUE(LogsOfType(LogType::Error).empty());
}

TEST_F(ResourcesTest, ExtensionsPickTheKindAndTextPrefersAPlainFile) {
    WriteResource("UI/Panel.template", R"({"name": "Panel"})");
    WriteResource("UI/Panel.txt", "plain");
    // Both files answer to the path "UI/Panel", which carries no extension. The type asked for
    // decides which of them is opened.
    EXPECT_NE(Resources::Load<ObjectTemplate>("UI/Panel"), nullptr);
    EXPECT_EQ(Resources::Load<TextAsset>("UI/Panel")->Text(), "plain");
    EXPECT_TRUE(Resources::Exists("UI/Panel", AssetKind::ObjectTemplate));
    EXPECT_FALSE(Resources::Exists("UI/Panel", AssetKind::SceneDocument));
}

TEST_F(ResourcesTest, ImagesLoadAsTexturesAndWholeSprites) {
    WriteResource("UI/Logo.png", PngHeader(320, 200));
    WriteResource("UI/Photo.jpg", JpegHeader(64, 48));
    // The extension says PNG but the signature is missing, so the load below has to fail on the
    // content.
    WriteResource("UI/Fake.png", "not an image");

    auto logo = Resources::Load<Sprite>("UI/Logo");
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->Name(), "Logo");
    EXPECT_EQ(logo->Size(), (Vector2{320, 200}));
    EXPECT_EQ(logo->GetTexture(), Resources::Load<Texture>("UI/Logo"));  // shares the cached texture

    auto photo = Resources::Load<Texture>("UI/Photo");
    ASSERT_NE(photo, nullptr);
    EXPECT_EQ(photo->Width(), 64);
    EXPECT_EQ(photo->Height(), 48);

    EXPECT_EQ(Resources::Load<Sprite>("UI/Fake"), nullptr);
}

TEST_F(ResourcesTest, AtlasListsRectanglesAndSpritesAndSkipsWhatDoesNotResolve) {
    WriteResource("UI/Sheet.png", PngHeader(256, 256));
    WriteResource("UI/Bar.png", PngHeader(100, 10));
    // Of the seven entries only "logo" and "bar" can be used. The width 1e39 fits a double, so the
    // document parses, but it lies above the largest float, about 3.4e38, and the entry is
    // dropped.
    WriteResource("UI/Launch.atlas", R"({
        "texture": "UI/Sheet",
        "sprites": [ { "name": "logo", "rect": [0, 128, 128, 64] },
                     { "name": "bar", "sprite": "UI/Bar" },
                     { "name": "ghost", "sprite": "UI/Missing" },
                     { "rect": [0, 0, 1, 1] },
                     { "name": 5, "rect": [0, 0, 1, 1] },
                     { "name": "wide", "rect": [0, 0, 1e39, 1] },
                     7 ] })");

    auto atlas = Resources::Load<SpriteAtlas>("UI/Launch");
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->Sprites().size(), 2u);
    auto logo = atlas->GetSprite("logo");
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->GetRect(), (Rect{0, 128, 128, 64}));
    // The texture is the whole 256-wide sheet, while the rectangle picks the sprite's part of it.
    EXPECT_EQ(logo->GetTexture()->Width(), 256);
    ASSERT_NE(atlas->GetSprite("bar"), nullptr);
    EXPECT_EQ(atlas->GetSprite("bar")->Size(), (Vector2{100, 10}));
    EXPECT_EQ(atlas->GetSprite("ghost"), nullptr);
    // One warning for each skipped entry: the unresolved sprite, the missing name, the numeric
    // name, the oversized width and the bare 7.
    EXPECT_EQ(LogsOfType(LogType::Warning).size(), 5u);
}

// `levels` objects, each the only child of the one above.
std::string NestedTemplate(int levels) {
    std::string text;
    // Each level but the innermost opens an object and an array, so n levels nest 2n - 1 deep in
    // JSON. For 3 levels the text is {"children": [{"children": [{}]}]}, which is 5 deep.
    for (int i = 1; i < levels; ++i)
        text += R"({"children": [)";
    text += "{}";
    for (int i = 1; i < levels; ++i)
        text += "]}";
    return text;
}

// Gives valid JSON whose nesting equals `depth`: 2 gives "[[]]".
std::string NestedArrays(int depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

TEST_F(ResourcesTest, DocumentsNestedTooDeeplyAreRefusedBeforeAnythingRecursesOverThem) {
    std::string error;
    EXPECT_TRUE(detail::ParseDocument(NestedArrays(detail::kMaxJsonDepth), error)) << error;
    EXPECT_FALSE(detail::ParseDocument(NestedArrays(detail::kMaxJsonDepth + 1), error));
    // The number is written out here and in the loop below, while the inputs are sized by
    // kMaxJsonDepth. A new limit means changing these texts too.
    EXPECT_EQ(error, "nested deeper than 256 levels");

    // Every document from a file is bounded; building the template and warning about the
    // atlas entry (which dumps it) overflowed the stack before.
    WriteResource("Deep.template", NestedTemplate(50000));
    WriteResource("Deep.scene", R"({"objects": [)" + NestedTemplate(50000) + "]}");
    WriteResource("Deep.atlas", R"({"sprites": [)" + NestedArrays(100000) + "]}");
    WriteResource("Deep.material", R"({"colors": {"_Tint": )" + NestedArrays(100000) + "}}");
    // Load gives null and Instantiate answers null with null, adding no error of its own; the
    // count of four below depends on that.
    EXPECT_EQ(Instantiate(Resources::Load<ObjectTemplate>("Deep")), nullptr);
    EXPECT_EQ(Resources::Load<SceneDocument>("Deep"), nullptr);
    EXPECT_EQ(Resources::Load<SpriteAtlas>("Deep"), nullptr);
    EXPECT_EQ(Resources::Load<Material>("Deep"), nullptr);
    const auto errors = LogsOfType(LogType::Error);
    ASSERT_EQ(errors.size(), 4u);
    for (const auto& e : errors)
        EXPECT_NE(e.condition.find("nested deeper than 256 levels"), std::string::npos);

    // A tree as deep as the limit lets through is built.
    WriteResource("Tall.template", NestedTemplate(detail::kMaxJsonDepth / 2));
    // With the limit at 256 this is 128 levels, nested 2 * 128 - 1 = 255 deep. One level more
    // would need 257 and be refused.
    GameObject* tall = Instantiate(Resources::Load<ObjectTemplate>("Tall"));
    ASSERT_NE(tall, nullptr);
    // The root counts as the first level. The walk ends at the innermost object, which has no
    // child, so a tree cut short anywhere gives a smaller number.
    int depth = 1;
    for (GameObject* at = tall; at->ChildCount() == 1; at = at->GetChild(0))
        ++depth;
    EXPECT_EQ(depth, detail::kMaxJsonDepth / 2);
}

TEST_F(ResourcesTest, MalformedDocumentsGiveNullWithAnError) {
    // Three ways to be malformed: valid JSON of the wrong outer type, a member of the wrong type,
    // and text that is not JSON. The files share the path "Bad" and differ only in extension.
    WriteResource("Bad.template", "[1, 2]");
    WriteResource("Bad.scene", R"({"objects": 3})");
    WriteResource("Bad.atlas", "{");
    EXPECT_EQ(Resources::Load<ObjectTemplate>("Bad"), nullptr);
    EXPECT_EQ(Resources::Load<SceneDocument>("Bad"), nullptr);
    EXPECT_EQ(Resources::Load<SpriteAtlas>("Bad"), nullptr);
    EXPECT_EQ(LogsOfType(LogType::Error).size(), 3u);
}

// The parser reports a number too large for a double as a range error, not a syntax error.
TEST_F(ResourcesTest, ANumberBeyondADoubleIsAMalformedDocument) {
    WriteResource("Huge.template", R"({"name": "A", "layer": 99E9999999999999999999999})");
    EXPECT_EQ(Resources::Load<ObjectTemplate>("Huge"), nullptr);
    EXPECT_TRUE(Logged(LogType::Error, "number overflow"));
}

TEST_F(ResourcesTest, MaterialsReadTheirPropertiesAndAreShared) {
    WriteResource("Fx/Noise.png", PngHeader(8, 8));
    WriteResource("Fx/Dissolve.material", R"({
        "colors": { "_MainColor": [1, 0, 0, 1], "_EdgeColor": "#00ff0080" },
        "floats": { "_Dissolve": 0.25 },
        "textures": { "_NoiseTex": "Fx/Noise", "_RampTex": null } })");

    auto material = Resources::Load<Material>("Fx/Dissolve");
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetColor("_MainColor"), (Color{1, 0, 0, 1}));
    EXPECT_FLOAT_EQ(material->GetColor("_EdgeColor").g, 1.0f);
    // 0x80 is 128, and 128 / 255 is about 0.502, hence the tolerance instead of an exact half.
    EXPECT_NEAR(material->GetColor("_EdgeColor").a, 0.5f, 0.01f);
    EXPECT_FLOAT_EQ(material->GetFloat("_Dissolve"), 0.25f);
    EXPECT_EQ(material->GetTexture("_NoiseTex")->Width(), 8);
    // A null texture still defines the property, so "present but empty" can be told from "not in
    // the material".
    EXPECT_TRUE(material->HasProperty("_RampTex"));
    EXPECT_EQ(material->GetTexture("_RampTex"), nullptr);

    material->SetFloat("_Dissolve", 0.75f);
    // Loading again gives the cached object and not a new reading of the file, so a change made
    // through one pointer is seen by every holder.
    EXPECT_FLOAT_EQ(Resources::Load<Material>("Fx/Dissolve")->GetFloat("_Dissolve"), 0.75f);
}

TEST_F(ResourcesTest, UnloadUnusedAssetsDropsOnlyWhatNobodyHolds) {
    WriteResource("A.txt", "a");
    WriteResource("B.png", PngHeader(2, 2));
    auto held = Resources::Load<TextAsset>("A");
    Resources::Load<Sprite>("B");  // sprite and its texture, held by the cache only

    // A count of two means that the sprite and the texture it uses both go in a single call.
    // `held` keeps the text asset out of the count.
    EXPECT_EQ(Resources::UnloadUnusedAssets(), 2u);
    EXPECT_EQ(Resources::Load<TextAsset>("A"), held);
}

TEST_F(ResourcesTest, TheEngineFolderIsSearchedAfterTheGameFolder) {
    EXPECT_NE(Resources::Load<ObjectTemplate>("Engine/DebugConsole"), nullptr);
    // The first load left the engine's own template in the cache, and no pointer to it is held any
    // more. The unload below drops it; otherwise the last load could be answered from the cache
    // and never look at this new file.
    WriteResource("Engine/DebugConsole.template", R"({"name": "Mine"})");
    (void)Resources::UnloadUnusedAssets();
    EXPECT_EQ(Resources::Load<ObjectTemplate>("Engine/DebugConsole")->Document()["name"], "Mine");
}

}  // namespace
}  // namespace engine
