// Builds scene objects from object documents (object templates and scene documents) in
// two passes: `Build` makes each tree with its components, hidden under an inactive root;
// `ReadFields` then hands every component its fields, when every object of the document
// exists and references between them resolve. The caller activates the roots afterwards,
// which wakes their components.
//
// Thread affinity: main thread only.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/engine/objects/Component.h"
#include "platform/engine/objects/GameObject.h"
#include "platform/engine/resources/Asset.h"

namespace engine::detail {

class DocumentBuilder {
public:
    DocumentBuilder(std::string documentName, AssetResolver resolver);

    struct Root {
        Weak<GameObject> object;
        bool active = true;  // the document's flag, applied by the caller
    };

    /// Builds one tree; its root is inactive until the caller applies `Root::active`. With
    /// a parent the root becomes its child (keeping the document's local position).
    Root Build(const nlohmann::ordered_json& document, std::string_view defaultName, GameObject* parent);

    /// Calls `Deserialize` of every component built so far, in document order, resolving
    /// references with `find`.
    void ReadFields(const std::function<GameObject*(std::string_view)>& find);

    /// The object at `path` below `root` ("" or "." is the root itself).
    static GameObject* FindBelow(GameObject* root, std::string_view path);

private:
    struct Pending {
        Weak<Component> component;
        nlohmann::ordered_json fields;
    };

    GameObject* BuildObject(const nlohmann::ordered_json& document, std::string_view name,
                            const std::string& path);
    void AddComponents(GameObject* object, const nlohmann::ordered_json& list, const std::string& path);
    static bool ActiveFlag(const nlohmann::ordered_json& document);
    int LayerOf(const nlohmann::ordered_json& document, const std::string& path) const;
    void Warn(const std::string& what) const;

    std::string _documentName;
    AssetResolver _resolver;
    std::vector<Pending> _pending;
};

}  // namespace engine::detail
