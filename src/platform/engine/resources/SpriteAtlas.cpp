/*
 * Builds a list of named sprites from an atlas document and finds them by name. An entry either
 * borrows a sprite found by path or cuts a rectangle from the atlas's shared texture. Only a wrong
 * overall shape fails the atlas; a bad entry is logged and left out.
 */
#include "platform/engine/resources/SpriteAtlas.h"

#include "platform/engine/app/Debug.h"
#include "platform/engine/math/VectorJson.h"

namespace engine {
namespace {

std::shared_ptr<const Sprite> EntrySprite(const nlohmann::ordered_json& entry, const std::string& name,
                                          const std::shared_ptr<const Texture>& texture,
                                          const AssetResolver& resolver) {
    // A "sprite" path takes precedence over "rect": if it is not found the entry fails, even when
    // a rectangle is given too.
    if (const auto path = entry.find("sprite"); path != entry.end() && path->is_string()) {
        auto found =
            std::static_pointer_cast<const Sprite>(resolver(path->get<std::string>(), AssetKind::Sprite));
        if (!found)
            return nullptr;
        // Renamed to the atlas entry's name, sharing the found sprite's texture and rect.
        return std::make_shared<Sprite>(name, found->GetTexture(), found->GetRect());
    }
    if (const auto rect = entry.find("rect"); rect != entry.end() && texture) {
        // The conversion can throw a JSON exception on a malformed rectangle; `Parse` catches it.
        return std::make_shared<Sprite>(name, texture, rect->get<Rect>());
    }
    return nullptr;
}

}  // namespace

// The list must hold no null pointers, since `GetSprite` dereferences each element it visits.
SpriteAtlas::SpriteAtlas(std::string name, std::vector<std::shared_ptr<const Sprite>> sprites)
    : Asset(std::move(name)), _sprites(std::move(sprites)) {}

std::shared_ptr<SpriteAtlas> SpriteAtlas::Parse(std::string name, const nlohmann::ordered_json& document,
                                                const AssetResolver& resolver) {
    const auto list = document.is_object() ? document.find("sprites") : document.end();
    if (!document.is_object() || list == document.end() || !list->is_array()) {
        Debug::LogError("SpriteAtlas " + name + ": expected an object with a \"sprites\" array");
        return nullptr;
    }
    std::shared_ptr<const Texture> texture;
    if (const auto path = document.find("texture"); path != document.end() && path->is_string()) {
        texture =
            std::static_pointer_cast<const Texture>(resolver(path->get<std::string>(), AssetKind::Texture));
        // Only a warning, since entries with a "sprite" path do not need this texture; those with
        // just a "rect" will be skipped.
        if (!texture)
            Debug::LogWarning("SpriteAtlas " + name + ": texture not found: " + path->get<std::string>());
    }
    std::vector<std::shared_ptr<const Sprite>> sprites;
    for (const auto& entry : *list) {
        const auto nameField = entry.find("name");  // end() for an entry that is not an object
        const std::string entryName = nameField != entry.end() && nameField->is_string()
                                          ? nameField->get<std::string>()
                                          : std::string();
        std::shared_ptr<const Sprite> sprite;
        // The try is inside the loop so that a bad entry costs only itself. Given one good entry,
        // one without a name and the number 5, the atlas gets one sprite and two warnings are
        // logged.
        try {
            if (!entryName.empty())
                sprite = EntrySprite(entry, entryName, texture, resolver);
        } catch (const nlohmann::json::exception&) {
            sprite = nullptr;
        }
        if (sprite) {
            sprites.push_back(std::move(sprite));
        } else {
            Debug::LogWarning("SpriteAtlas " + name + ": entry skipped: " + entry.dump());
        }
    }
    return std::make_shared<SpriteAtlas>(std::move(name), std::move(sprites));
}

std::shared_ptr<const Sprite> SpriteAtlas::GetSprite(std::string_view name) const {
    // Duplicate names are all stored, but the first in document order is the one found. The result
    // shares ownership, so it may outlive the atlas.
    for (const auto& s : _sprites) {
        if (s->Name() == name)
            return s;
    }
    return nullptr;
}

}  // namespace engine
