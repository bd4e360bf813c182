// Scenes and the scene manager. Every root object belongs to one loaded scene; objects
// marked with `DontDestroyOnLoad` move to a scene of their own that survives when other
// scenes are unloaded. Loading scene documents is added by the resource layer.
//
// Thread affinity: main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace engine {

class GameObject;

class Scene {
public:
    const std::string& Name() const { return _name; }
    int Handle() const { return _handle; }
    bool IsLoaded() const { return _loaded; }
    std::vector<GameObject*> GetRootGameObjects() const;
    std::size_t RootCount() const { return _roots.size(); }

private:
    friend class SceneManager;
    friend class GameObject;
    Scene(std::string name, int handle) : _name(std::move(name)), _handle(handle) {}

    std::string _name;
    int _handle;
    bool _loaded = true;
    std::vector<std::unique_ptr<GameObject>> _roots;
};

class SceneManager {
public:
    static Scene* ActiveScene();
    /// Returns false when the scene is not loaded or is the keep-across-scenes scene.
    static bool SetActiveScene(Scene* scene);
    /// Creates an empty loaded scene (not made active).
    static Scene* CreateScene(std::string name);
    /// Loaded scenes in load order, without the keep-across-scenes scene.
    static std::vector<Scene*> Scenes();
    static Scene* GetSceneByName(std::string_view name);
    /// Destroys every object of the scene and removes it. When it was the active scene,
    /// the first remaining loaded scene becomes active. Returns false for an unknown or
    /// the keep-across-scenes scene.
    static bool UnloadScene(Scene* scene);
    /// Moves the object's root to the scene that survives scene changes.
    static void DontDestroyOnLoad(GameObject* object);
    static Scene* DontDestroyOnLoadScene();

    /// Destroys every object in every scene (application end) and leaves one empty
    /// active scene named "Main".
    static void DestroyAll();

private:
    friend class GameObject;
    friend class FrameLoop;
    static void Add(std::unique_ptr<GameObject> root, Scene* scene);
    static std::unique_ptr<GameObject> Remove(GameObject* root);
};

}  // namespace engine
