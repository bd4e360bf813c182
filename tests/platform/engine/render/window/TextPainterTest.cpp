// The text cache on its own: a text is rendered once and drawn again from its texture
// until what it shows changes, and texts not drawn for a while are forgotten.
#include "platform/engine/render/window/TextPainter.h"

#include <string>

#include "platform/engine/AppFixture.h"
#include "platform/engine/render/window/SoftwareTarget.h"

namespace engine::window {
namespace {

class TextPainterTest : public engine::testing::AppTest {
protected:
    static DrawItem Label(std::string path, std::string text) {
        DrawItem item;
        item.kind = DrawItem::Kind::Text;
        item.path = std::move(path);
        item.text = std::move(text);
        item.fontSize = 16;
        return item;
    }

    // Draws `items` as one frame.
    void Frame(TextPainter& texts, const std::vector<DrawItem>& items) {
        texts.BeginFrame();
        for (const DrawItem& item : items)
            texts.Draw(item, kBox);
        texts.EndFrame();
    }

    static constexpr SDL_FRect kBox{0, 0, 200, 60};
    testing::SoftwareTarget target{200, 60};
};

TEST_F(TextPainterTest, ATextIsRenderedAgainOnlyWhenWhatItShowsChanges) {
    TextPainter texts(target.renderer, "Engine/Fonts/NotoSansSC-Subset");
    const DrawItem tip = Label("Launch/Tip", "正在检查更新");
    Frame(texts, {tip});
    Frame(texts, {tip});
    EXPECT_EQ(texts.Renders(), 1);
    EXPECT_EQ(texts.CachedTexts(), 1u);

    struct Change {
        const char* what;
        void (*apply)(DrawItem&);
    };
    const Change changes[] = {
        {"text", [](DrawItem& i) { i.text = "下载中"; }},
        {"size", [](DrawItem& i) { i.fontSize = 20; }},
        {"alignment", [](DrawItem& i) { i.alignment = Text::Alignment::MiddleCenter; }},
        {"wrapping", [](DrawItem& i) { i.wrap = false; }},
    };
    DrawItem item = tip;
    int64_t renders = texts.Renders();
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        change.apply(item);
        Frame(texts, {item});
        EXPECT_EQ(texts.Renders(), ++renders);
        Frame(texts, {item});  // unchanged again: reused
        EXPECT_EQ(texts.Renders(), renders);
    }
    // A colour change is a tint of the same texture.
    item.color = {1, 0, 0, 1};
    Frame(texts, {item});
    EXPECT_EQ(texts.Renders(), renders);
    EXPECT_EQ(texts.CachedTexts(), 1u);  // one element, one entry

    // Another element with the same text has its own.
    Frame(texts, {item, Label("Launch/Other", item.text)});
    EXPECT_EQ(texts.CachedTexts(), 2u);
}

TEST_F(TextPainterTest, TextsNotDrawnForMoreThan120FramesAreForgotten) {
    TextPainter texts(target.renderer, "Engine/Fonts/NotoSansSC-Subset");
    const DrawItem kept = Label("Kept", "kept"), dropped = Label("Dropped", "dropped");
    Frame(texts, {kept, dropped});  // frame 1
    for (int frame = 2; frame <= 120; ++frame)
        Frame(texts, {kept});
    EXPECT_EQ(texts.CachedTexts(), 2u) << "119 frames undrawn is not yet long enough";
    for (int frame = 121; frame <= 240; ++frame)
        Frame(texts, {kept});
    EXPECT_EQ(texts.CachedTexts(), 1u);
    const int64_t renders = texts.Renders();
    Frame(texts, {kept, dropped});  // drawn again: rendered again, the kept one reused
    EXPECT_EQ(texts.Renders(), renders + 1);
}

}  // namespace
}  // namespace engine::window
