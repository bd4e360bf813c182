/*
 * Sets a layer on a whole object tree: the name form looks its number up once, then the number
 * form visits the root and its live descendants, parents first.
 */
#include "zelk/client/core/extensions/SceneObjectExtension.h"

#include "platform/engine/objects/Layers.h"
#include "zelk/client/core/extensions/TransformExtension.h"

namespace zelk::client {

void SceneObjectExtension::SetLayer(engine::GameObject* gameObject, int layer) {
    TransformExtension::ForEachChildren(
        gameObject, [layer](engine::GameObject* o) { o->SetLayer(layer); }, true);
}

void SceneObjectExtension::SetLayer(engine::GameObject* gameObject, std::string_view layerName) {
    SetLayer(gameObject, engine::Layers::NameToLayer(layerName));
}

}  // namespace zelk::client
