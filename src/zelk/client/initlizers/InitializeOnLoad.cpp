#include "zelk/client/initlizers/InitializeOnLoad.h"

#include <algorithm>
#include <exception>
#include <mutex>

#include "platform/engine/app/Debug.h"

namespace zelk::client {
namespace {

struct Entry {
    std::string name;
    InitializeOnLoad::Hook hook;
    int order;
    std::size_t sequence;
    bool ran = false;
};

struct Registry {
    std::mutex mutex;
    std::vector<Entry> entries;
    std::size_t nextSequence = 0;
};

// Function-local: registrations run during static initialisation of other files.
Registry& GetRegistry() {
    static Registry registry;
    return registry;
}

// The sequence number is unique, so ties on order are settled: hooks registered with orders 0, -1,
// 0 run as second, first, third.
bool RunsBefore(const Entry& a, const Entry& b) {
    return a.order != b.order ? a.order < b.order : a.sequence < b.sequence;
}

// Takes the next hook to run, marking it as run; false when none is left.
bool TakeNext(std::string& name, InitializeOnLoad::Hook& hook) {
    auto& r = GetRegistry();
    std::lock_guard lock(r.mutex);
    Entry* next = nullptr;
    for (auto& e : r.entries) {
        if (!e.ran && (next == nullptr || RunsBefore(e, *next)))
            next = &e;
    }
    if (next == nullptr)
        return false;
    // Marked before the call, so a throwing hook is not tried again and a hook that calls RunAll
    // does not restart itself.
    next->ran = true;
    name = next->name;
    // Copied, because a registration during the call may reallocate the vector.
    hook = next->hook;
    return true;
}

}  // namespace

void InitializeOnLoad::Register(std::string name, Hook hook, int order) {
    auto& r = GetRegistry();
    std::lock_guard lock(r.mutex);
    r.entries.push_back(Entry{std::move(name), std::move(hook), order, r.nextSequence++});
}

void InitializeOnLoad::RunAll() {
    std::string name;
    Hook hook;
    while (TakeNext(name, hook)) {
        try {
            if (hook)
                hook();
        } catch (...) {
            engine::Debug::LogException(std::current_exception());
        }
    }
}

std::vector<std::string> InitializeOnLoad::Names() {
    auto& r = GetRegistry();
    std::lock_guard lock(r.mutex);
    std::vector<const Entry*> sorted;
    sorted.reserve(r.entries.size());
    for (const auto& e : r.entries)
        sorted.push_back(&e);
    std::sort(sorted.begin(), sorted.end(),
              [](const Entry* a, const Entry* b) { return RunsBefore(*a, *b); });
    std::vector<std::string> names;
    names.reserve(sorted.size());
    for (const Entry* e : sorted)
        names.push_back(e->name);
    return names;
}

}  // namespace zelk::client
