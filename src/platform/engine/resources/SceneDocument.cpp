/*
 * Checks a scene's JSON and splits it into a scene name and an array of root objects, which is all
 * that is kept of it. `Parse` rejects a malformed document with a logged error, while the
 * constructor falls back to defaults.
 */
#include "platform/engine/resources/SceneDocument.h"

#include "platform/engine/app/Debug.h"
#include "platform/engine/detail/JsonDocument.h"
#include "platform/engine/resources/Resources.h"

namespace engine {

SceneDocument::SceneDocument(std::string name, nlohmann::ordered_json document, AssetResolver resolver)
    : Asset(std::move(name)), _resolver(resolver ? std::move(resolver) : Resources::DefaultResolver()) {
    const auto sceneName = document.find("name");
    // `Name()` is used because `name` has already been moved into the base. A "name" that is not a
    // string counts as absent.
    _sceneName =
        sceneName != document.end() && sceneName->is_string() ? sceneName->get<std::string>() : Name();
    const auto objects = document.find("objects");
    _objects = objects != document.end() && objects->is_array() ? std::move(*objects)
                                                                : nlohmann::ordered_json::array();
}

std::shared_ptr<SceneDocument> SceneDocument::Parse(std::string name, std::string_view text,
                                                    AssetResolver resolver) {
    std::string error;
    auto document = detail::ParseDocument(text, error);
    if (!document) {
        Debug::LogError("SceneDocument " + name + ": not a JSON document: " + error);
        return nullptr;
    }
    // A missing "objects" is accepted as an empty scene, but a null one is rejected. Testing
    // `contains` first also keeps `[]` from inserting the key.
    const bool valid =
        document->is_object() && (!document->contains("objects") || (*document)["objects"].is_array());
    if (!valid) {
        Debug::LogError("SceneDocument " + name + ": expected a JSON object with an \"objects\" array");
        return nullptr;
    }
    return std::make_shared<SceneDocument>(std::move(name), std::move(*document), std::move(resolver));
}

}  // namespace engine
