/*
 * Turns JSON documents into object trees in two steps. Build recurses through the document,
 * creating each object inactive, attaching its components and queueing their fields in _pending;
 * ReadFields later hands those fields to the components, once references can be resolved. Bad
 * input is mostly reported as a warning with the object's path and replaced by a default, so one
 * faulty entry does not stop the rest of the tree.
 */
#include "platform/engine/detail/DocumentBuilder.h"

#include <fmt/format.h>

#include "platform/engine/app/Debug.h"
#include "platform/engine/detail/JsonNumber.h"
#include "platform/engine/math/VectorJson.h"
#include "platform/engine/objects/ComponentRegistry.h"
#include "platform/engine/objects/Layers.h"
#include "platform/engine/resources/ComponentFields.h"

namespace engine::detail {
namespace {

// An absent key and an explicit null both give the fallback. A value of an unconvertible type
// throws a JSON exception, which BuildObject catches.
template <class T>
T ValueOr(const nlohmann::ordered_json& document, const char* key, T fallback) {
    const auto it = document.find(key);
    if (it == document.end() || it->is_null())
        return fallback;
    return it->get<T>();
}

}  // namespace

DocumentBuilder::DocumentBuilder(std::string documentName, AssetResolver resolver)
    : _documentName(std::move(documentName)), _resolver(std::move(resolver)) {}

DocumentBuilder::Root DocumentBuilder::Build(const nlohmann::ordered_json& document,
                                             std::string_view defaultName, GameObject* parent) {
    GameObject* object = BuildObject(document, defaultName, "");
    // Passing false keeps the local position read from the document. The root is still inactive
    // here, and its flag is returned for the caller to apply after ReadFields.
    if (parent != nullptr)
        object->SetParent(parent, false);
    return {Weak<GameObject>(object), ActiveFlag(document)};
}

// Returns the object inactive: made as a scene root, nothing on it may wake before it is
// placed and its fields are read.
GameObject* DocumentBuilder::BuildObject(const nlohmann::ordered_json& document, std::string_view defaultName,
                                         const std::string& parentPath) {
    static const nlohmann::ordered_json empty = nlohmann::ordered_json::object();
    // A document that is not an object is replaced by an empty one, so the lookups below need no
    // further checks and the object is still made with default values.
    const auto& doc = document.is_object() ? document : empty;
    const auto nameField = doc.find("name");
    const std::string name = nameField != doc.end() && nameField->is_string() ? nameField->get<std::string>()
                                                                              : std::string(defaultName);
    // Used in warnings only: a child "Icon" of the root "Menu" is reported as "Menu/Icon".
    const std::string path = parentPath.empty() ? name : parentPath + "/" + name;
    if (!document.is_object())
        Warn("object \"" + path + "\" is not a JSON object; an empty object is made");

    GameObject* object = GameObject::Create(name);
    object->SetActive(false);
    // The first value that fails to convert ends this block: a bad position also skips the scale.
    // Components and children are still built.
    try {
        object->SetLayer(LayerOf(doc, path));
        object->SetLocalPosition(ValueOr(doc, "position", Vector3{}));
        object->SetLocalScale(ValueOr(doc, "scale", Vector3{1, 1, 1}));
    } catch (const nlohmann::json::exception& e) {
        Warn("object \"" + path + "\": " + e.what());
    }
    if (const auto it = doc.find("components"); it != doc.end())
        AddComponents(object, *it, path);
    const auto children = doc.find("children");
    if (children != doc.end() && !children->is_array()) {
        Warn("object \"" + path + "\": \"children\" is not an array");
    } else if (children != doc.end()) {
        for (const auto& childDocument : *children) {
            GameObject* child = BuildObject(childDocument, "GameObject", path);
            child->SetParent(object, false);
            // Applied only after the child hangs under its inactive parent, so an active child
            // does not wake before its fields are read.
            child->SetActive(ActiveFlag(childDocument));
        }
    }
    return object;
}

// A layer number, or a layer name.
int DocumentBuilder::LayerOf(const nlohmann::ordered_json& document, const std::string& path) const {
    // Every path that returns normally gives a usable fallback: an out-of-range number or an
    // unknown name warns and yields layer 0.
    const auto it = document.find("layer");
    if (it != document.end() && it->is_number()) {
        const auto layer = NumberAs<int>(*it);
        if (!layer)
            Warn("object \"" + path + "\": layer out of range: " + it->dump());
        return layer.value_or(0);
    }
    // Absent or null gives 0 without a warning; an array or object throws and is reported by
    // BuildObject.
    if (it == document.end() || !it->is_string())
        return ValueOr(document, "layer", 0);
    const int layer = Layers::NameToLayer(it->get_ref<const std::string&>());
    if (layer < 0)
        Warn("object \"" + path + "\": unknown layer \"" + it->get<std::string>() + "\"");
    return layer < 0 ? 0 : layer;
}

bool DocumentBuilder::ActiveFlag(const nlohmann::ordered_json& document) {
    const auto it = document.is_object() ? document.find("active") : document.end();
    // Only an explicit boolean false makes an object inactive; a missing flag, another type or a
    // document that is not an object counts as active.
    return it == document.end() || !it->is_boolean() || it->get<bool>();
}

void DocumentBuilder::AddComponents(GameObject* object, const nlohmann::ordered_json& list,
                                    const std::string& path) {
    if (!list.is_array()) {
        Warn("object \"" + path + "\": \"components\" is not an array");
        return;
    }
    for (const auto& entry : list) {
        // The type is looked up only in objects; for other entries the end iterator stands in, and
        // the check below skips them.
        const auto type = entry.is_object() ? entry.find("type") : entry.end();
        if (!entry.is_object() || type == entry.end() || !type->is_string()) {
            Warn("object \"" + path + "\": a component entry without a \"type\" is skipped");
            continue;
        }
        const auto& typeName = type->get_ref<const std::string&>();
        auto component = ComponentRegistry::Create(typeName);
        if (!component) {
            Warn(fmt::format("object \"{}\": unknown component type \"{}\" skipped", path, typeName));
            continue;
        }
        // A copy, because the document is const and the builder's own keys are removed before the
        // component sees the rest.
        nlohmann::ordered_json fields = entry;
        fields.erase("type");
        if (const auto enabled = fields.find("enabled"); enabled != fields.end()) {
            if (enabled->is_boolean())
                component->SetEnabled(enabled->get<bool>());
            // Removed even when it is not a boolean, so an entry-level "enabled" is never passed
            // on as a component field.
            fields.erase("enabled");
        }
        // A "fields" object holds fields of any name, the builder's keys included; they win
        // over entry-level fields of the same name.
        if (const auto nested = fields.find("fields"); nested != fields.end() && nested->is_object()) {
            // Moved out before the erase destroys it. Erasing first also lets a nested key called
            // "fields" survive. Example: {"type": "T", "speed": 1, "fields": {"speed": 2, "type":
            // "x"}} ends as speed 2 and type "x".
            nlohmann::ordered_json own = std::move(*nested);
            fields.erase("fields");
            for (auto& [key, value] : own.items())
                fields[key] = std::move(value);
        }
        Component* added = object->AddComponent(std::move(component));
        // Queued in build order, an object's components before those of its children. The weak
        // reference lets ReadFields skip a component that is gone by then.
        _pending.push_back({Weak<Component>(added), std::move(fields)});
    }
}

void DocumentBuilder::ReadFields(const std::function<GameObject*(std::string_view)>& find) {
    for (auto& pending : _pending) {
        Component* component = pending.component.Get();
        if (component == nullptr)
            continue;
        // Caught per component, so one that throws is logged and the remaining ones still get
        // their fields.
        try {
            component->Deserialize(ComponentFields(pending.fields, find, _resolver));
        } catch (...) {
            Debug::LogException(std::current_exception());
        }
    }
    // Emptied so that a later call handles only components built since this one.
    _pending.clear();
}

GameObject* DocumentBuilder::FindBelow(GameObject* root, std::string_view path) {
    if (path.empty() || path == ".")
        return root;
    GameObject* at = root;
    // Takes one path segment per turn: "a/b" looks up "a" below the root, then "b" below that. A
    // segment that is not found makes the result null and ends the walk.
    while (at != nullptr && !path.empty()) {
        const auto cut = path.find('/');
        at = at->FindChild(path.substr(0, cut));
        // Without a further slash this was the last segment, and the empty rest stops the loop.
        path = cut == std::string_view::npos ? std::string_view{} : path.substr(cut + 1);
    }
    return at;
}

void DocumentBuilder::Warn(const std::string& what) const {
    Debug::LogWarning(_documentName + ": " + what);
}

}  // namespace engine::detail
