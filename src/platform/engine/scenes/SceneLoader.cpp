/*
 * Runs scene loads and unloads as a queue of jobs, advanced once per `Step`. A load creates its
 * scene at once, marked as not loaded, then builds a few roots per step, reads the component
 * fields when the last root exists, and activates in a later step if the operation allows it. An
 * unload does its work in a single step. The job list also serves as a lock: a scene with a job
 * cannot be given an unload, and a single-mode activation leaves it alone.
 */
#include "platform/engine/scenes/SceneLoader.h"

#include <algorithm>
#include <vector>

#include "platform/engine/app/Application.h"
#include "platform/engine/app/Debug.h"
#include "platform/engine/detail/DocumentBuilder.h"
#include "platform/engine/objects/GameObject.h"
#include "platform/engine/resources/Resources.h"
#include "platform/engine/resources/SceneDocument.h"

namespace engine {

// The state of one operation between steps. An unload uses only `operation`; a load also keeps the
// document alive while `nextObject` walks its objects, and `roots` until activation.
struct SceneLoader::Job {
    std::shared_ptr<SceneOperation> operation;
    LoadSceneMode mode = LoadSceneMode::Single;
    std::shared_ptr<const SceneDocument> document;
    std::unique_ptr<detail::DocumentBuilder> builder;
    std::vector<detail::DocumentBuilder::Root> roots;
    std::size_t nextObject = 0;
    bool built = false;
};

namespace {

// True for any scene in the manager's list, including one still loading. Only addresses are
// compared, so the pointer is not read.
bool IsLoadedScene(const Scene* scene) {
    const auto scenes = SceneManager::Scenes();
    return std::find(scenes.begin(), scenes.end(), scene) != scenes.end();
}

// Root objects built per frame, by the background loading priority.
std::size_t RootsPerFrame() {
    switch (Application::BackgroundLoadingPriority()) {
        case LoadingPriority::Low:
            return 1;
        case LoadingPriority::BelowNormal:
            return 4;
        case LoadingPriority::Normal:
            return 16;
        case LoadingPriority::High:
            return 64;
    }
    return 16;
}

// A reference in a scene: the first segment names a root of the scene.
GameObject* FindInScene(const Scene* scene, std::string_view path) {
    // For "Menu/Panel/Title" the root name is "Menu" and "Panel/Title" is looked up below it.
    // Without a slash the whole path is the root name. If several roots share the name, the next
    // is tried when the lookup fails.
    const auto cut = path.find('/');
    const std::string_view rootName = path.substr(0, cut);
    for (GameObject* root : scene->GetRootGameObjects()) {
        if (root->IsDestroyed() || root->Name() != rootName)
            continue;
        if (cut == std::string_view::npos)
            return root;
        if (GameObject* found = detail::DocumentBuilder::FindBelow(root, path.substr(cut + 1)))
            return found;
    }
    return nullptr;
}

}  // namespace

// Jobs are held by pointer: a completion or a component's field reading may start new
// operations while one is being stepped.
std::vector<std::unique_ptr<SceneLoader::Job>>& SceneLoader::Jobs() {
    static std::vector<std::unique_ptr<Job>> jobs;
    return jobs;
}

bool SceneLoader::HasJobFor(const Scene* scene) {
    const auto& jobs = Jobs();
    return std::any_of(jobs.begin(), jobs.end(),
                       [&](const auto& j) { return j->operation->GetScene() == scene; });
}

void SceneLoader::BuildSome(Job& job) {
    Scene* scene = job.operation->GetScene();
    const auto& objects = job.document->Objects();
    // With 40 objects at 16 per step, three steps reach 16, 32 and 40, and progress reads 0.36,
    // 0.72 and 0.9. An empty document skips the loop and is built on the first call.
    for (std::size_t n = RootsPerFrame(); n > 0 && job.nextObject < objects.size(); --n, ++job.nextObject) {
        auto root = job.builder->Build(objects[job.nextObject], "GameObject", nullptr);
        if (GameObject* object = root.object.Get())
            SceneManager::MoveGameObjectToScene(object, scene);
        job.roots.push_back(root);
    }
    if (job.nextObject == objects.size()) {
        // Left until every root is built, so that a field can refer to a root that comes later in
        // the document.
        job.builder->ReadFields([scene](std::string_view path) { return FindInScene(scene, path); });
        job.built = true;
    }
    const float share =
        objects.empty() ? 1.0f : static_cast<float>(job.nextObject) / static_cast<float>(objects.size());
    job.operation->SetProgress(0.9f * share);
}

void SceneLoader::Activate(Job& job, Scene* scene) {
    if (job.mode == LoadSceneMode::Single) {
        // `Scenes()` returns a copy, so unloading does not disturb the walk. Scenes that have a
        // job of their own, such as a pending unload, are left to it.
        for (Scene* other : SceneManager::Scenes()) {
            if (other != scene && other->IsLoaded() && !HasJobFor(other))
                SceneManager::UnloadScene(other);
        }
    }
    // Must come before `SetActiveScene`, which refuses a scene that is not loaded.
    scene->_loaded = true;
    for (const auto& root : job.roots) {
        if (GameObject* object = root.object.Get())
            object->SetActive(root.active);
    }
    if (job.mode == LoadSceneMode::Single)
        SceneManager::SetActiveScene(scene);
    // Last, so that completion callbacks find the scene loaded, its roots switched on and, in
    // single mode, the scene active.
    job.operation->Finish();
}

// Advances one load; true when it is finished.
bool SceneLoader::StepLoad(Job& job) {
    Scene* scene = job.operation->GetScene();
    // Checked at each step, before the scene is used, because other code may have unloaded it
    // since the last one.
    if (!IsLoadedScene(scene)) {
        job.operation->Fail("the scene was unloaded before it activated");
        return true;
    }
    if (!job.built) {
        BuildSome(job);
        return false;  // activation waits for a later frame
    }
    if (!job.operation->AllowActivation())
        return false;
    Activate(job, scene);
    return true;
}

bool SceneLoader::StepUnload(Job& job) {
    Scene* scene = job.operation->GetScene();
    // The scene may already be gone through a direct `UnloadScene`; the operation still counts as
    // successful.
    if (IsLoadedScene(scene))
        SceneManager::UnloadScene(scene);
    job.operation->Finish();
    return true;
}

std::shared_ptr<SceneOperation> SceneLoader::Load(std::shared_ptr<const SceneDocument> document,
                                                  LoadSceneMode mode) {
    if (!document)
        return nullptr;
    Scene* scene = SceneManager::CreateScene(document->SceneName());
    // Cleared at once, so that `ActiveScene` does not choose the half-built scene as its fallback.
    scene->_loaded = false;
    auto job = std::make_unique<Job>();
    job->operation = std::make_shared<SceneOperation>(SceneOperation::Kind::Load, scene);
    job->mode = mode;
    job->builder = std::make_unique<detail::DocumentBuilder>(document->SceneName(), document->Resolver());
    job->document = std::move(document);
    auto operation = job->operation;
    Jobs().push_back(std::move(job));
    return operation;
}

bool SceneLoader::LoadNow(std::shared_ptr<const SceneDocument> document, LoadSceneMode mode) {
    if (!Load(std::move(document), mode))
        return false;
    // The job just queued, taken back and run to its end here.
    std::unique_ptr<Job> job = std::move(Jobs().back());
    Jobs().pop_back();
    while (!job->built)
        BuildSome(*job);
    // Activates without asking `AllowActivation`, since the caller has had no chance to hold the
    // operation back.
    Activate(*job, job->operation->GetScene());
    return true;
}

std::shared_ptr<SceneOperation> SceneLoader::Unload(Scene* scene) {
    if (scene == nullptr || !IsLoadedScene(scene) || !scene->IsLoaded() || HasJobFor(scene))
        return nullptr;
    auto job = std::make_unique<Job>();
    job->operation = std::make_shared<SceneOperation>(SceneOperation::Kind::Unload, scene);
    auto operation = job->operation;
    Jobs().push_back(std::move(job));
    return operation;
}

void SceneLoader::Step() {
    // The jobs present at the start of the frame; ones started meanwhile wait for the next.
    std::vector<Job*> current;
    for (const auto& job : Jobs())
        current.push_back(job.get());
    std::vector<Job*> finished;
    for (Job* job : current) {
        const bool done =
            job->operation->GetKind() == SceneOperation::Kind::Load ? StepLoad(*job) : StepUnload(*job);
        if (done)
            finished.push_back(job);
    }
    // Removed only after the walk, so the raw pointers in `current` stay valid. Jobs added by
    // callbacks meanwhile are not in `finished` and remain.
    std::erase_if(Jobs(), [&](const auto& j) {
        return std::find(finished.begin(), finished.end(), j.get()) != finished.end();
    });
}

void SceneLoader::Clear() {
    // Taken out first, so an operation started by a failure callback does not change the list
    // being walked.
    auto jobs = std::move(Jobs());
    Jobs().clear();
    for (auto& job : jobs)
        job->operation->Fail("the engine shut down");
}

}  // namespace engine
