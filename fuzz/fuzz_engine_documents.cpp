// Object templates, scenes and sprite atlases as JSON text: parsed, then built into a live
// scene with the engine's own components (UI elements, overlays) and destroyed again.
// The first byte picks the document kind.
#include <nlohmann/json.hpp>

#include "FuzzSupport.h"
#include "platform/engine/app/Debug.h"
#include "platform/engine/loop/FrameLoop.h"
#include "platform/engine/objects/GameObject.h"
#include "platform/engine/resources/ObjectTemplate.h"
#include "platform/engine/resources/SceneDocument.h"
#include "platform/engine/resources/SpriteAtlas.h"
#include "platform/engine/scenes/Scene.h"
#include "platform/engine/scenes/SceneLoader.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::Debug::SetConsoleEnabled(false);
    return 0;
}

// No exception is caught here, so one that escapes the parsers or the engine ends the run as a
// finding.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte is the selector, so empty input has nothing to pick with; a single byte still
    // runs, with empty text.
    if (size < 1)
        return 0;
    std::string_view text = zelk::fuzz::AsText(data + 1, size - 1);
    engine::FrameLoop::Reset();
    engine::FrameLoop::Bind();
    // A first byte of 7 gives 7 % 3 = 1 and loads a scene.
    switch (data[0] % 3) {
        case 0:
            if (auto t = engine::ObjectTemplate::Parse("fuzz", text)) {
                if (engine::GameObject* copy = t->Instantiate())
                    engine::Object::Destroy(copy);
            }
            break;
        case 1:
            if (auto scene = engine::SceneDocument::Parse("fuzz", text)) {
                (void)engine::SceneLoader::Load(scene, engine::LoadSceneMode::Additive);
                // Three frames of 16 ms let the loaded scene's objects run before the final step
                // below.
                for (int i = 0; i < 3; ++i)
                    engine::FrameLoop::Step(0.016f);
            }
            break;
        default: {
            // With exceptions turned off, malformed JSON comes back as a discarded value, which
            // must be tested before use.
            auto document = nlohmann::ordered_json::parse(text, nullptr, false);
            if (!document.is_discarded())
                (void)engine::SpriteAtlas::Parse("fuzz", document, [](std::string_view, engine::AssetKind) {
                    return std::shared_ptr<engine::Asset>();
                });
            break;
        }
    }
    // Reached for all three kinds, even when parsing was refused.
    engine::FrameLoop::Step(0.016f);
    engine::FrameLoop::Reset();
    return 0;
}
