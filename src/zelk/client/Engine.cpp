/*
 * Keeps one process-wide registry of modules and drives it from components on a persistent root
 * object. A creation passes its checks in BeginCreate, is constructed by the header's template and
 * is appended by FinishCreate; the next Update sorts the list and then steps the modules. Calls
 * into a module may create or remove others, so loops go by index and removed modules stay alive
 * until the outermost BusyScope ends. Routines and delays run on a component that Initialize adds,
 * so they need Initialize first.
 */
#include "zelk/client/Engine.h"

#include <algorithm>
#include <utility>

#include "platform/engine/app/Debug.h"
#include "platform/engine/objects/GameObject.h"
#include "zelk/client/core/helpers/DestroyTrigger.h"
#include "zelk/client/core/helpers/DontDestroy.h"
#include "zelk/client/core/helpers/Updater.h"
#include "zelk/core/base/Exception.h"
#include "zelk/core/utils/CommonUtils.h"

namespace zelk::client {
namespace {

struct EngineState {
    EngineState() { _coms.reserve(100); }

    std::vector<Engine::ModuleWrapper> _coms;
    // Set when a module is appended and cleared by the sort in Update. Removals keep the order, so
    // they leave it alone.
    bool _isDirty = false;

    engine::Weak<engine::GameObject> _engineObject;
    engine::Weak<engine::GameObject> _singletonObject;
    engine::Weak<engine::GameObject> _gameSingletonObject;
    engine::Weak<DontDestroy> _behaviour;

    std::vector<std::pair<EInitializeStep, Engine::InitializeHook>> _initializeHooks;
    // One destroy function per singleton module class created, kept until Reset even when the
    // module itself is destroyed earlier.
    std::vector<void (*)()> _singletons;

    // While a module call is on the stack (frame step, tear-down, DestroyModule), modules
    // removed from the registry are kept here, so a module that removes itself (or is
    // removed by another) is not freed under its own running call.
    int _busy = 0;
    std::vector<std::shared_ptr<IModule>> _retired;
};

EngineState& State() {
    static EngineState state;
    return state;
}

// Scopes nest, for example a DestroyModule called from an OnUpdate: the count goes 1, 2, 1, 0, and
// only the step to 0 frees the retired modules.
class BusyScope {
public:
    BusyScope() { ++State()._busy; }
    ~BusyScope() {
        auto& s = State();
        if (--s._busy == 0) {
            // Moved to a local first, so a module destructor that calls back into the engine never
            // meets a list that is being cleared.
            auto retired = std::move(s._retired);
            s._retired.clear();
        }
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
};

// Outside a busy scope the registry's reference simply ends with the parameter on return.
void Release(std::shared_ptr<IModule> module) {
    auto& s = State();
    if (s._busy > 0)
        s._retired.push_back(std::move(module));
}

void RunInitializeHooks(EInitializeStep step, bool debug) {
    auto& hooks = State()._initializeHooks;
    // The size is re-read each round, so a hook added for this same step by a running hook still
    // runs in this pass.
    for (std::size_t i = 0; i < hooks.size(); ++i) {
        if (hooks[i].first == step) {
            auto hook = hooks[i].second;  // a hook may register others
            hook(debug);
        }
    }
}

engine::GameObject* CreateChild(engine::GameObject* parent, std::string name) {
    auto* child = engine::GameObject::Create(std::move(name));
    child->SetParent(parent, false);
    return child;
}

}  // namespace

std::string Engine::ShortName(std::type_index type) {
    return core::CommonUtils::GetTypeName(type);
}
std::string Engine::FullName(std::type_index type) {
    return core::CommonUtils::GetTypeFullName(type);
}

// Not a coroutine: an exception from a hook is thrown straight out of the call, not stored in the
// returned task.
async::Task<> Engine::Initialize(bool debug) {
    auto& s = State();
    auto* root = engine::GameObject::Create("[Zelk.Client]");
    s._engineObject = root;
    // Set before the first hooks run, so AttachPlatform hooks can already start routines; the two
    // singleton parents do not exist yet at that point.
    s._behaviour = root->AddComponent<DontDestroy>();
    RunInitializeHooks(EInitializeStep::AttachPlatform, debug);
    s._singletonObject = CreateChild(root, "[Singleton]");
    s._gameSingletonObject = CreateChild(root, "[GameSingleton]");
    root->AddComponent<Updater>()->AddTask(&Engine::Update);
    root->AddComponent<DestroyTrigger>()->AddTask(&Engine::TearDown);
    RunInitializeHooks(EInitializeStep::InstallHttpClientFactory, debug);
    RunInitializeHooks(EInitializeStep::LogChannelId, debug);
    RunInitializeHooks(EInitializeStep::ShowDebugOverlays, debug);
    return async::CompletedTask();
}

void Engine::AddInitializeHook(EInitializeStep step, InitializeHook hook) {
    State()._initializeHooks.emplace_back(step, std::move(hook));
}

int32_t Engine::BeginCreate(int priority, std::type_index type) {
    if (priority < 0)
        throw core::Exception("The priority can not be negative");
    if (Contains(type))
        throw core::Exception("Game module " + FullName(type) + " is already existed");
    // With only a module of priority 10 registered the minimum is 0, so a default gets -1 and the
    // next default -2.
    const int32_t resolved = priority == 0 ? GetMinPriority() - 1 : priority;
    engine::Debug::Log("Create game module : " + FullName(type));
    return resolved;
}

void Engine::FinishCreate(ModuleWrapper wrapper, const std::any& createParam) {
    // Runs before registration, so a throw leaves the registry unchanged, and Contains is still
    // false for this module during its own OnCreate.
    wrapper.Module->OnCreate(createParam);
    auto& s = State();
    s._coms.push_back(std::move(wrapper));
    // Sorting waits for the next Update, because reordering here could shift entries under a frame
    // step that is in progress.
    s._isDirty = true;
}

void Engine::RememberSingleton(void (*destroySingleton)()) {
    auto& singletons = State()._singletons;
    // Creating the same class again after its destruction must not add a second entry.
    if (std::find(singletons.begin(), singletons.end(), destroySingleton) == singletons.end()) {
        singletons.push_back(destroySingleton);
    }
}

bool Engine::Contains(std::type_index moduleType) {
    return Contains(ShortName(moduleType));
}

bool Engine::Contains(std::string_view name) {
    const auto& coms = State()._coms;
    return std::any_of(coms.begin(), coms.end(), [name](const ModuleWrapper& w) { return w.Name == name; });
}

bool Engine::DestroyModule(std::string_view name) {
    auto& coms = State()._coms;
    const auto found =
        std::find_if(coms.begin(), coms.end(), [name](const ModuleWrapper& w) { return w.Name == name; });
    if (found == coms.end())
        return false;
    IModule* module = found->Module.get();
    BusyScope busy;
    module->OnDestroy();
    // OnDestroy may have changed the list: find the entry again by identity.
    const auto entry = std::find_if(coms.begin(), coms.end(),
                                    [module](const ModuleWrapper& w) { return w.Module.get() == module; });
    // A nested call may already have removed the entry; the result is still true, since the module
    // was found and its OnDestroy ran.
    if (entry != coms.end()) {
        Release(std::move(entry->Module));
        coms.erase(entry);
    }
    return true;
}

void Engine::OnLogout() {
    engine::GameObject* parent = GameSingletonObject();
    if (parent == nullptr)
        return;
    // The children are copied first, so the loop does not depend on what Destroy does to the
    // parent's child list.
    std::vector<engine::GameObject*> children;
    children.reserve(parent->ChildCount());
    for (std::size_t i = 0; i < parent->ChildCount(); ++i)
        children.push_back(parent->GetChild(i));
    for (engine::GameObject* child : children)
        engine::Object::Destroy(child);
}

engine::RoutineHandle Engine::StartRoutine(engine::Routine routine) {
    DontDestroy* host = BehaviourHost();
    if (host == nullptr)
        throw core::InvalidOperationException("Engine is not initialized");
    return host->StartRoutine(std::move(routine));
}

void Engine::StopRoutine(engine::RoutineHandle handle) {
    if (DontDestroy* host = BehaviourHost())
        host->StopRoutine(handle);
}

async::Task<> Engine::Delay(int ms) {
    async::Promise<> completionSource;
    // The routine gets its own copy of the promise and completes the task through it after this
    // function's copy is gone.
    StartRoutine(DelayRoutine(ms, completionSource));
    return completionSource.GetTask();
}

engine::Routine Engine::DelayRoutine(int ms, async::Promise<> completionSource) {
    co_yield engine::WaitForSeconds(static_cast<float>(ms) / 1000.0f);
    completionSource.TrySetResult();
}

engine::GameObject* Engine::EngineObject() {
    return State()._engineObject.Get();
}
engine::GameObject* Engine::SingletonObject() {
    return State()._singletonObject.Get();
}
engine::GameObject* Engine::GameSingletonObject() {
    return State()._gameSingletonObject.Get();
}
DontDestroy* Engine::BehaviourHost() {
    return State()._behaviour.Get();
}

void Engine::Update() {
    auto& s = State();
    if (s._isDirty) {
        s._isDirty = false;
        // Priorities 5, -1, 10 become 10, 5, -1. The sort is not stable, so modules of equal
        // priority have no guaranteed order.
        std::sort(s._coms.begin(), s._coms.end(),
                  [](const ModuleWrapper& a, const ModuleWrapper& b) { return a.Priority > b.Priority; });
    }
    BusyScope busy;
    // The count is re-read at every step: a module created during the step is updated
    // in it too; a removal shifts the later modules down by one.
    for (std::size_t i = 0; i < s._coms.size(); ++i)
        s._coms[i].Module->OnUpdate();
}

void Engine::TearDown() {
    auto& s = State();
    BusyScope busy;
    // Every OnDestroy runs before any module is released, so a module can still reach the others
    // while it shuts down.
    for (std::size_t i = 0; i < s._coms.size(); ++i)
        s._coms[i].Module->OnDestroy();
    for (auto& wrapper : s._coms)
        Release(std::move(wrapper.Module));
    s._coms.clear();
}

int32_t Engine::GetMinPriority() {
    // Starting from 0 keeps positive priorities out of the result, which places defaults below all
    // explicit ones.
    int32_t min = 0;
    for (const auto& w : State()._coms)
        min = std::min(min, w.Priority);
    return min;
}

void Engine::Reset() {
    auto& s = State();
    // Modules go first, so their OnDestroy runs before the singleton slots are emptied. Initialize
    // hooks are kept and run again at the next Initialize.
    if (!s._coms.empty())
        TearDown();
    auto singletons = std::move(s._singletons);
    s._singletons.clear();
    for (auto destroySingleton : singletons)
        destroySingleton();
    s._isDirty = false;
    s._engineObject.Reset();
    s._singletonObject.Reset();
    s._gameSingletonObject.Reset();
    s._behaviour.Reset();
}

}  // namespace zelk::client
