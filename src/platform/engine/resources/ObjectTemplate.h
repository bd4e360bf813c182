// Object templates: a JSON document of one object tree, instantiated as copies in a scene.
//
//   { "name": "Panel", "layer": "UI", "active": true, "position": [0, 0, 0], "scale": [1, 1, 1],
//     "components": [
//       { "type": "RectTransform", "sizeDelta": [400, 200] },
//       { "type": "Button", "enabled": true, "target": { "ref": "Label" } } ],
//     "children": [ { "name": "Label", "components": [ { "type": "Text", "text": "OK" } ] } ] }
//
// Every key is optional ("name" defaults to the template's name for the root and to
// "GameObject" below it; "layer" is a number or a name known to `Layers`). A component entry names its type
// as registered in `ComponentRegistry`; its other keys (all but "type", "enabled" and "fields") are its
// fields, handed to `Component::Deserialize` through `ComponentFields`. Fields whose names
// are the entry's own keys go in a "fields" object, whose members all reach the component
// and win over entry-level fields of the same name:
//
//   { "type": "Image", "sprite": "UI/Bar", "fields": { "type": "Filled", "fillAmount": 0.5 } }
//
// A field of the form
// {"ref": "a/b"} names an object of the same document by its path of names from the root
// ("" or "." is the root itself). An unknown component type is logged as a warning and
// skipped; the object is still made.
//
//   auto t = engine::Resources::Load<engine::ObjectTemplate>("Prefab/Entry");
//   engine::GameObject* entry = engine::Instantiate(t);
//
// Thread affinity: `Parse` may run on any thread; `Instantiate` on the main thread only.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/engine/resources/Asset.h"

namespace engine {

class GameObject;

class ObjectTemplate : public Asset {
public:
    /// The kind of every object template; what `Resources::Load<ObjectTemplate>` asks for.
    static constexpr AssetKind StaticKind = AssetKind::ObjectTemplate;

    /// `resolver` finds the assets named by the fields (null: `Resources::Load`).
    ObjectTemplate(std::string name, nlohmann::ordered_json document, AssetResolver resolver = {});
    AssetKind Kind() const override { return StaticKind; }

    /// Parses a template document; null (and an error in the engine's log) when the text
    /// is not JSON, nests objects and arrays deeper than `detail::kMaxJsonDepth` (256)
    /// levels, or its root is not an object.
    static std::shared_ptr<ObjectTemplate> Parse(std::string name, std::string_view text,
                                                 AssetResolver resolver = {});

    /// The template's JSON document, as parsed; valid as long as the template.
    const nlohmann::ordered_json& Document() const { return _document; }
    /// The resolver for the assets the fields name; empty means `Resources::Load`.
    const AssetResolver& Resolver() const { return _resolver; }

    /// Builds a new copy of the tree: a child of `parent` keeping the document's local
    /// position, or a root of the active scene when `parent` is null. Its components wake
    /// once the whole copy is built and read (if the copy is active in the hierarchy).
    GameObject* Instantiate(GameObject* parent = nullptr) const;

private:
    nlohmann::ordered_json _document;
    AssetResolver _resolver;
};

/// `Instantiate` of a template that may be null (null gives null).
GameObject* Instantiate(const std::shared_ptr<const ObjectTemplate>& objectTemplate,
                        GameObject* parent = nullptr);

}  // namespace engine
