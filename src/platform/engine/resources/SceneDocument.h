// A scene document: the root objects of a scene in the object-template format.
//
//   { "name": "Launch", "objects": [ { "name": "Canvas", "children": [ ... ] }, ... ] }
//
// References ({"ref": "Canvas/Bar"}) name an object by its path from a root, first segment
// the root's name. Loaded by `SceneManager::LoadSceneAsync`.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/engine/resources/Asset.h"

namespace engine {

class SceneDocument : public Asset {
public:
    /// The kind of every scene document; what `Resources::Load<SceneDocument>` asks for.
    static constexpr AssetKind StaticKind = AssetKind::SceneDocument;

    /// The scene's name is the document's "name", else `name`.
    SceneDocument(std::string name, nlohmann::ordered_json document, AssetResolver resolver = {});
    AssetKind Kind() const override { return StaticKind; }

    /// Parses a scene document; null (and an error in the engine's log) when the text is
    /// not JSON, nests objects and arrays deeper than `detail::kMaxJsonDepth` (256) levels,
    /// its root is not an object, or "objects" is present and not an array.
    static std::shared_ptr<SceneDocument> Parse(std::string name, std::string_view text,
                                                AssetResolver resolver = {});

    /// The name the loaded scene gets: the document's "name", else the asset name.
    const std::string& SceneName() const { return _sceneName; }
    /// The array of root object documents (empty array when absent).
    const nlohmann::ordered_json& Objects() const { return _objects; }
    /// The resolver for the assets the fields name; empty means `Resources::Load`.
    const AssetResolver& Resolver() const { return _resolver; }

private:
    std::string _sceneName;
    nlohmann::ordered_json _objects;
    AssetResolver _resolver;
};

}  // namespace engine
