// The fields of one component in an object template or scene document, with the lookups
// a component needs to read them: plain values, references to objects and components of
// the same document, and assets by resource path.
//
//   void Deserialize(const engine::ComponentFields& f) override {
//       _speed = f.Get("speed", 1.0f);
//       _label = f.GetComponent<engine::Text>("label");      // {"ref": "Label"}
//       _icon  = f.GetSprite("icon");                        // "UI/Icon" or {"atlas": "UI/Atlas", "sprite":
//       "icon"}
//   }
//
// Thread affinity: main thread only, during `Component::Deserialize`.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "platform/engine/detail/JsonNumber.h"
#include "platform/engine/math/VectorJson.h"
#include "platform/engine/objects/GameObject.h"
#include "platform/engine/resources/Asset.h"

namespace engine {

class Sprite;

class ComponentFields {
public:
    /// `findObject` resolves a reference path within the document being built.
    ComponentFields(const nlohmann::ordered_json& fields,
                    std::function<GameObject*(std::string_view)> findObject, AssetResolver resolver);

    /// Every field, as written in the document (an object): the entry's keys but "type",
    /// "enabled" and "fields", with the members of its "fields" object over them.
    const nlohmann::ordered_json& Json() const { return _fields; }
    /// True when the field is present, even with a null value.
    bool Has(std::string_view key) const { return _fields.contains(key); }

    /// The field converted to T, or `fallback` when it is absent, null, of another type or
    /// a number out of T's range (the last two are logged as a warning naming the field).
    template <class T>
    T Get(std::string_view key, T fallback) const {
        const auto it = _fields.find(key);
        if (it == _fields.end() || it->is_null())
            return fallback;
        if constexpr (std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) {
            if (it->is_number()) {
                if (const auto value = detail::NumberAs<T>(*it))
                    return *value;
                WarnBadField(key, "number out of range: " + it->dump());
                return fallback;
            }
        }
        try {
            return it->template get<T>();
        } catch (const nlohmann::json::exception& e) {
            WarnBadField(key, e.what());
            return fallback;
        }
    }
    /// The field as a string; `fallback` when it is absent, null or not a string (the last logged as a
    /// warning).
    std::string GetString(std::string_view key, std::string fallback = {}) const {
        return Get<std::string>(key, std::move(fallback));
    }

    /// The object named by a {"ref": path} field, or null when absent or not found.
    GameObject* GetObject(std::string_view key) const;
    /// The first component of type T on the referenced object, or null.
    template <class T>
    T* GetComponent(std::string_view key) const {
        GameObject* object = GetObject(key);
        return object ? object->GetComponent<T>() : nullptr;
    }

    /// The asset named by a resource-path field (a string), or null.
    std::shared_ptr<Asset> GetAsset(std::string_view key, AssetKind kind) const;
    /// The asset of type `T` named by a resource-path field, or null when absent or not found.
    template <class T>
    std::shared_ptr<T> GetAsset(std::string_view key) const {
        return std::static_pointer_cast<T>(GetAsset(key, T::StaticKind));
    }
    /// A sprite field: a sprite's resource path, or {"atlas": path, "sprite": name}. Null
    /// when absent or not found (not found is logged as a warning).
    std::shared_ptr<const Sprite> GetSprite(std::string_view key) const;

private:
    void WarnBadField(std::string_view key, std::string_view what) const;

    const nlohmann::ordered_json& _fields;
    std::function<GameObject*(std::string_view)> _findObject;
    AssetResolver _resolver;
};

}  // namespace engine
