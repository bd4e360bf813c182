/*
 * Reads one component's fields out of a JSON object, turning reference paths into objects and
 * resource paths into assets. An absent or null field gives null silently, while a malformed or
 * unresolved one gives null with a warning, so a component can go on reading its other fields. The
 * JSON is held by reference and must outlive this reader.
 */
#include "platform/engine/resources/ComponentFields.h"

#include "platform/engine/app/Debug.h"
#include "platform/engine/resources/Resources.h"
#include "platform/engine/resources/Sprite.h"
#include "platform/engine/resources/SpriteAtlas.h"

namespace engine {

// An empty `resolver` is replaced here, so the lookups call `_resolver` unchecked; `_findObject`
// has no default and is tested before use.
ComponentFields::ComponentFields(const nlohmann::ordered_json& fields,
                                 std::function<GameObject*(std::string_view)> findObject,
                                 AssetResolver resolver)
    : _fields(fields),
      _findObject(std::move(findObject)),
      _resolver(resolver ? std::move(resolver) : Resources::DefaultResolver()) {}

GameObject* ComponentFields::GetObject(std::string_view key) const {
    const auto it = _fields.find(key);
    if (it == _fields.end() || it->is_null())
        return nullptr;
    const auto ref = it->is_object() ? it->find("ref") : it->end();
    if (!it->is_object() || ref == it->end() || !ref->is_string()) {
        WarnBadField(key, "expected {\"ref\": \"path\"}");
        return nullptr;
    }
    // The test keeps an empty std::function from throwing; the reference then counts as not found.
    GameObject* found = _findObject ? _findObject(ref->get_ref<const std::string&>()) : nullptr;
    if (found == nullptr)
        WarnBadField(key, "no object at \"" + ref->get<std::string>() + "\"");
    return found;
}

std::shared_ptr<Asset> ComponentFields::GetAsset(std::string_view key, AssetKind kind) const {
    const auto it = _fields.find(key);
    if (it == _fields.end() || it->is_null())
        return nullptr;
    if (!it->is_string()) {
        WarnBadField(key, "expected a resource path");
        return nullptr;
    }
    auto asset = _resolver(it->get_ref<const std::string&>(), kind);
    if (!asset)
        WarnBadField(key, std::string(AssetKindName(kind)) + " not found: " + it->get<std::string>());
    return asset;
}

std::shared_ptr<const Sprite> ComponentFields::GetSprite(std::string_view key) const {
    const auto it = _fields.find(key);
    if (it == _fields.end() || it->is_null())
        return nullptr;
    // `GetAsset` looks the field up again and logs its own warning, so none is added here.
    if (it->is_string())
        return std::static_pointer_cast<const Sprite>(GetAsset(key, AssetKind::Sprite));
    // Each `contains` must come before its `[]`: reading a missing key of a const JSON object is
    // undefined behaviour.
    const bool atlasForm = it->is_object() && it->contains("atlas") && (*it)["atlas"].is_string() &&
                           it->contains("sprite") && (*it)["sprite"].is_string();
    if (!atlasForm) {
        WarnBadField(key, "expected a sprite path or {\"atlas\": path, \"sprite\": name}");
        return nullptr;
    }
    const auto& atlasPath = (*it)["atlas"].get_ref<const std::string&>();
    const auto& spriteName = (*it)["sprite"].get_ref<const std::string&>();
    // The cast is unchecked and relies on the resolver honouring the requested kind. A missing
    // atlas and a missing sprite end in the same warning.
    auto atlas = std::static_pointer_cast<const SpriteAtlas>(_resolver(atlasPath, AssetKind::SpriteAtlas));
    auto sprite = atlas ? atlas->GetSprite(spriteName) : nullptr;
    if (!sprite)
        WarnBadField(key, "sprite \"" + spriteName + "\" not found in atlas " + atlasPath);
    return sprite;
}

void ComponentFields::WarnBadField(std::string_view key, std::string_view what) const {
    Debug::LogWarning("Field \"" + std::string(key) + "\": " + std::string(what));
}

}  // namespace engine
