// Scenes and the scene manager. Every root object belongs to one scene; objects marked
// with `DontDestroyOnLoad` move to a scene of their own that survives when other scenes
// are unloaded. Scenes are loaded from scene documents (`SceneDocument`) over frames
// (`LoadSceneAsync`, see `SceneOperation`): a scene being loaded is already in `Scenes()`,
// with `IsLoaded()` false and no visible objects, until it activates.
//
// Thread affinity: main thread only.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class GameObject;
class SceneDocument;
class SceneOperation;

/// Single replaces the loaded scenes when the new one activates; additive adds it.
enum class LoadSceneMode : int {
    Single = 0,
    Additive = 1,
};

class Scene {
public:
    /// Destroys the scene's remaining root objects (out of line: they are incomplete here).
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    /// The scene's name: its document's scene name, the name given to `CreateScene`, or "Main" for
    /// the start scene.
    const std::string& Name() const { return _name; }
    /// A number unique among the scenes of this run.
    int Handle() const { return _handle; }
    /// False while the scene is still loading (see `SceneOperation`), true once it activated.
    bool IsLoaded() const { return _loaded; }
    /// Roots destroyed during this frame are still listed (`IsDestroyed()` true) until it ends.
    std::vector<GameObject*> GetRootGameObjects() const;
    /// How many root objects the scene has, destroyed ones included until the frame ends.
    std::size_t RootCount() const { return _roots.size(); }
    /// The root at `index` (below RootCount(), else std::out_of_range), never null.
    GameObject* RootAt(std::size_t index) const { return _roots.at(index).get(); }

private:
    friend class SceneManager;
    friend class GameObject;
    friend class SceneLoader;
    Scene(std::string name, int handle);

    std::string _name;
    int _handle;
    bool _loaded = true;
    std::vector<std::unique_ptr<GameObject>> _roots;
};

/// The set of scenes, the active one, and scene loading. Main thread only.
class SceneManager {
public:
    /// The scene new root objects go to; when none is active, the first loaded scene, else a new empty "Main"
    /// scene, becomes active. Never null.
    static Scene* ActiveScene();
    /// Returns false when the scene is not loaded or is the keep-across-scenes scene.
    static bool SetActiveScene(Scene* scene);
    /// Creates an empty loaded scene (not made active).
    static Scene* CreateScene(std::string name);
    /// Loaded scenes in load order, without the keep-across-scenes scene.
    static std::vector<Scene*> Scenes();
    /// `Scenes()` by index, without a copy of the list (per-frame readers).
    static std::size_t SceneCount();
    /// The scene at `index` of `Scenes()`; index below SceneCount().
    static Scene* SceneAt(std::size_t index);
    /// The first scene of `Scenes()` with exactly that name, or null.
    static Scene* GetSceneByName(std::string_view name);
    /// Removes the scene and destroys every object of it. When it was the active scene,
    /// the first remaining loaded scene becomes active. Returns false for an unknown or
    /// the keep-across-scenes scene.
    static bool UnloadScene(Scene* scene);
    /// Moves the object's root to the scene that survives scene changes.
    static void DontDestroyOnLoad(GameObject* object);
    /// Moves a root object (and its subtree) to another scene; false for a child object,
    /// an unknown scene or a destroyed object.
    static bool MoveGameObjectToScene(GameObject* object, Scene* scene);

    /// Loads the scene document at resource path `name` at once: built and activated
    /// before it returns, its objects awake, their components start in the next frame.
    /// For the application's first scene, loaded before the first frame. False, with an
    /// error in the engine's log, when there is no such scene.
    static bool LoadScene(std::string_view name, LoadSceneMode mode = LoadSceneMode::Single);
    /// Starts loading the scene document at resource path `name` (a ".scene" file of the
    /// built-in resources). Null, with an error in the engine's log, when there is no such
    /// scene or its document is malformed.
    static std::shared_ptr<SceneOperation> LoadSceneAsync(std::string_view name,
                                                          LoadSceneMode mode = LoadSceneMode::Single);
    /// Starts loading a scene from a document given by a loader (the asset package system).
    /// Null for a null document.
    static std::shared_ptr<SceneOperation> LoadSceneAsync(std::shared_ptr<const SceneDocument> document,
                                                          LoadSceneMode mode);
    /// Starts unloading a loaded scene; it is removed on the next frame. Null when the scene
    /// is unknown, still loading, already being unloaded, or the keep-across-scenes scene.
    static std::shared_ptr<SceneOperation> UnloadSceneAsync(Scene* scene);
    /// The scene of the objects kept across scene changes; created on first use, never null.
    static Scene* DontDestroyOnLoadScene();

    /// Destroys every object in every scene (application end) and leaves one empty
    /// active scene named "Main".
    static void DestroyAll();

private:
    friend class GameObject;
    friend class FrameLoop;
    friend class SceneLoader;
    static void Add(std::unique_ptr<GameObject> root, Scene* scene);
    static std::unique_ptr<GameObject> Remove(GameObject* root);
    static void DestroyRoots(Scene& scene);
    static void BuryScene(std::unique_ptr<Scene> scene);
};

}  // namespace engine
