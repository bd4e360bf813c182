/*
 * Parses the JSON of an object tree and builds copies of it on demand. The parsed document is kept
 * unchanged, so one template can be instantiated many times. Each copy is made in a fixed order:
 * objects first, then component fields, then the root's active state.
 */
#include "platform/engine/resources/ObjectTemplate.h"

#include "platform/engine/app/Debug.h"
#include "platform/engine/detail/DocumentBuilder.h"
#include "platform/engine/detail/JsonDocument.h"
#include "platform/engine/objects/GameObject.h"
#include "platform/engine/resources/Resources.h"

namespace engine {

ObjectTemplate::ObjectTemplate(std::string name, nlohmann::ordered_json document, AssetResolver resolver)
    : Asset(std::move(name)),
      _document(std::move(document)),
      _resolver(resolver ? std::move(resolver) : Resources::DefaultResolver()) {}

std::shared_ptr<ObjectTemplate> ObjectTemplate::Parse(std::string name, std::string_view text,
                                                      AssetResolver resolver) {
    std::string error;
    auto document = detail::ParseDocument(text, error);
    if (!document) {
        Debug::LogError("ObjectTemplate " + name + ": not a JSON document: " + error);
        return nullptr;
    }
    if (!document->is_object()) {
        Debug::LogError("ObjectTemplate " + name + ": the document is not a JSON object");
        return nullptr;
    }
    return std::make_shared<ObjectTemplate>(std::move(name), std::move(*document), std::move(resolver));
}

GameObject* ObjectTemplate::Instantiate(GameObject* parent) const {
    if (parent != nullptr && parent->IsDestroyed()) {
        Debug::LogWarning("ObjectTemplate " + Name() + ": the parent is destroyed; nothing is made");
        return nullptr;
    }
    detail::DocumentBuilder builder(Name(), _resolver);
    const auto root = builder.Build(_document, Name(), parent);
    GameObject* object = root.object.Get();
    // Fields are read only after the whole tree exists, so a root component can refer to a child:
    // in {"ref": "Label"} the path is searched from the new root.
    builder.ReadFields(
        [object](std::string_view path) { return detail::DocumentBuilder::FindBelow(object, path); });
    // The handle is asked again after each step instead of reusing `object`, since component code
    // may run in between and the root may be gone; the caller then gets null.
    if (GameObject* made = root.object.Get())
        made->SetActive(root.active);
    return root.object.Get();
}

GameObject* Instantiate(const std::shared_ptr<const ObjectTemplate>& objectTemplate, GameObject* parent) {
    return objectTemplate ? objectTemplate->Instantiate(parent) : nullptr;
}

}  // namespace engine
