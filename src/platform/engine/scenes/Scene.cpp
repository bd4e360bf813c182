/*
 * Keeps the list of scenes and the active one, and moves ownership of root objects between scenes.
 * The list owns its scenes and a scene owns its roots, so a root changes scene by leaving one
 * `_roots` and entering another. Unloading takes a scene off the list, hands it to the frame loop
 * to be freed later, then destroys its roots. The scene kept across loads is held apart from the
 * list, which is why activation and unloading refuse it.
 */
#include "platform/engine/scenes/Scene.h"

#include <algorithm>

#include "platform/engine/app/Debug.h"
#include "platform/engine/detail/World.h"
#include "platform/engine/loop/FrameLoop.h"
#include "platform/engine/objects/GameObject.h"
#include "platform/engine/resources/Resources.h"
#include "platform/engine/resources/SceneDocument.h"
#include "platform/engine/scenes/SceneLoader.h"

namespace engine {

using detail::GetWorld;

namespace {

// The first scene that finished loading, or null.
Scene* FirstLoaded(const std::vector<std::unique_ptr<Scene>>& scenes) {
    for (const auto& s : scenes) {
        if (s->IsLoaded())
            return s.get();
    }
    return nullptr;
}

}  // namespace

Scene::Scene(std::string name, int handle) : _name(std::move(name)), _handle(handle) {}

// Defaulted here, where `GameObject` is a complete type, as freeing the `unique_ptr` roots
// requires.
Scene::~Scene() = default;

std::vector<GameObject*> Scene::GetRootGameObjects() const {
    std::vector<GameObject*> out;
    out.reserve(_roots.size());
    for (const auto& r : _roots)
        out.push_back(r.get());
    return out;
}

// Chosen on demand: unloading may leave `w.active` null, and the next call fills it. Scenes still
// loading are passed over, so this fallback does not pick one.
Scene* SceneManager::ActiveScene() {
    auto& w = GetWorld();
    if (w.active == nullptr) {
        w.active = FirstLoaded(w.scenes);
        if (w.active == nullptr)
            w.active = CreateScene("Main");
    }
    return w.active;
}

bool SceneManager::SetActiveScene(Scene* scene) {
    auto& w = GetWorld();
    const bool known =
        std::any_of(w.scenes.begin(), w.scenes.end(), [&](auto& s) { return s.get() == scene; });
    // A null or unknown scene fails the search first, so `IsLoaded` is not called on it.
    if (!known || !scene->IsLoaded())
        return false;
    w.active = scene;
    return true;
}

Scene* SceneManager::CreateScene(std::string name) {
    auto& w = GetWorld();
    // Plain `new`, because `make_unique` cannot reach the private constructor. The kept scene
    // draws its handle from the same counter, so the numbers stay distinct.
    w.scenes.push_back(std::unique_ptr<Scene>(new Scene(std::move(name), w.nextSceneHandle++)));
    return w.scenes.back().get();
}

std::vector<Scene*> SceneManager::Scenes() {
    auto& w = GetWorld();
    // Called for its side effect: it creates "Main" when no scene is loaded, so the list is not
    // empty. Scenes still loading are listed too.
    ActiveScene();
    std::vector<Scene*> out;
    out.reserve(w.scenes.size());
    for (auto& s : w.scenes)
        out.push_back(s.get());
    return out;
}

std::size_t SceneManager::SceneCount() {
    ActiveScene();
    return GetWorld().scenes.size();
}

Scene* SceneManager::SceneAt(std::size_t index) {
    return GetWorld().scenes.at(index).get();
}

Scene* SceneManager::GetSceneByName(std::string_view name) {
    for (Scene* s : Scenes()) {
        if (s->Name() == name)
            return s;
    }
    return nullptr;
}

bool SceneManager::UnloadScene(Scene* scene) {
    auto& w = GetWorld();
    const auto it = std::find_if(w.scenes.begin(), w.scenes.end(), [&](auto& s) { return s.get() == scene; });
    if (it == w.scenes.end())
        return false;
    // Out of the list first: an `OnDestroy` below that unloads this scene again is told
    // no, and one that creates objects puts them in a scene that stays.
    scene->_loaded = false;
    auto owned = std::move(*it);
    w.scenes.erase(it);
    if (w.active == scene)
        w.active = FirstLoaded(w.scenes);
    // The holder owns the scene before its roots are destroyed, so `scene` still points to a live
    // object in the next line.
    BuryScene(std::move(owned));
    DestroyRoots(*scene);
    return true;
}

Scene* SceneManager::DontDestroyOnLoadScene() {
    auto& w = GetWorld();
    if (!w.keepScene)
        w.keepScene.reset(new Scene("DontDestroyOnLoad", w.nextSceneHandle++));
    return w.keepScene.get();
}

void SceneManager::DontDestroyOnLoad(GameObject* object) {
    if (object == nullptr || object->IsDestroyed())
        return;
    GameObject* root = object->Root();
    Scene* keep = DontDestroyOnLoadScene();
    if (root->GetScene() == keep)
        return;
    Add(Remove(root), keep);
}

// The scene must be the kept one or in the list, and is compared by address only. Scenes still
// loading qualify, which `SceneLoader::BuildSome` relies on. A root already in `scene` gives true
// and keeps its place.
bool SceneManager::MoveGameObjectToScene(GameObject* object, Scene* scene) {
    auto& w = GetWorld();
    if (object == nullptr || object->IsDestroyed() || object->Parent() != nullptr || scene == nullptr)
        return false;
    const bool known = scene == w.keepScene.get() || std::any_of(w.scenes.begin(), w.scenes.end(),
                                                                 [&](auto& s) { return s.get() == scene; });
    if (!known)
        return false;
    if (object->GetScene() != scene)
        Add(Remove(object), scene);
    return true;
}

namespace {
std::shared_ptr<const SceneDocument> SceneDocumentNamed(std::string_view name) {
    auto document = Resources::Load<SceneDocument>(name);
    if (!document) {
        Debug::LogError("Scene \"" + std::string(name) +
                        "\" cannot be loaded: no scene document of that name");
    }
    return document;
}
}  // namespace

bool SceneManager::LoadScene(std::string_view name, LoadSceneMode mode) {
    auto document = SceneDocumentNamed(name);
    return document && SceneLoader::LoadNow(std::move(document), mode);
}

std::shared_ptr<SceneOperation> SceneManager::LoadSceneAsync(std::string_view name, LoadSceneMode mode) {
    auto document = SceneDocumentNamed(name);
    return document ? SceneLoader::Load(std::move(document), mode) : nullptr;
}

std::shared_ptr<SceneOperation> SceneManager::LoadSceneAsync(std::shared_ptr<const SceneDocument> document,
                                                             LoadSceneMode mode) {
    return SceneLoader::Load(std::move(document), mode);
}

std::shared_ptr<SceneOperation> SceneManager::UnloadSceneAsync(Scene* scene) {
    return SceneLoader::Unload(scene);
}

void SceneManager::DestroyAll() {
    auto& w = GetWorld();
    // An `OnDestroy` may create objects (in a new active scene): go on until a round
    // leaves no scene behind.
    do {
        // Taken out, with `active` cleared, before any object is destroyed, so a scene created by
        // an `OnDestroy` goes to a fresh list and not the one being walked. Such a scene, say a
        // new "Main", makes the loop run a second round.
        auto scenes = std::move(w.scenes);
        w.scenes.clear();
        w.active = nullptr;
        for (auto& scene : scenes) {
            Scene* raw = scene.get();
            BuryScene(std::move(scene));
            DestroyRoots(*raw);
        }
        // Only the roots go; the kept scene itself stays, so pointers to it remain valid.
        if (w.keepScene)
            DestroyRoots(*w.keepScene);
    } while (!w.scenes.empty());
}

void SceneManager::DestroyRoots(Scene& scene) {
    // Each root stays in `_roots` until the frame ends, so the index walk meets each once,
    // roots added meanwhile included.
    for (std::size_t i = 0; i < scene._roots.size(); ++i)
        Object::Destroy(scene._roots[i].get());
}

void SceneManager::BuryScene(std::unique_ptr<Scene> scene) {
    // Freed with the frame's destroyed objects, after its roots are detached, so callers
    // holding the scene during this frame can still read it.
    struct SceneHolder : Object {
        std::unique_ptr<Scene> scene;
        void DestroyNow() override {}
    };
    auto holder = std::make_unique<SceneHolder>();
    holder->scene = std::move(scene);
    FrameLoop::Bury(std::move(holder));
}

// Takes ownership of `root`. The scene is set on the subtree before the push, because `root` is
// empty once moved.
void SceneManager::Add(std::unique_ptr<GameObject> root, Scene* scene) {
    root->_parent = nullptr;
    root->SetSceneRecursive(scene);
    scene->_roots.push_back(std::move(root));
}

// Hands ownership to the caller. `root` must be listed in its scene's `_roots`; its `_scene` keeps
// naming the old scene until `Add` sets the new one.
std::unique_ptr<GameObject> SceneManager::Remove(GameObject* root) {
    Scene* scene = root->_scene;
    auto& roots = scene->_roots;
    const auto it = std::find_if(roots.begin(), roots.end(), [&](auto& r) { return r.get() == root; });
    std::unique_ptr<GameObject> owned = std::move(*it);
    roots.erase(it);
    return owned;
}

}  // namespace engine
