/*
 * Keeps a bounded queue of log records in one process-wide state, guarded by one mutex. Start
 * registers Keep as the engine's log handler, Keep appends and evicts from the front, and Take
 * unregisters it, moves the records out and resets the counters so that a later Start begins
 * afresh.
 */
#include "zelk/client/core/log/detail/StartupLogBuffer.h"

#include <deque>
#include <mutex>

namespace zelk::client::detail {

namespace {

struct State {
    std::mutex lock;
    int handler = 0;  // 0: not keeping
    size_t capacity = 0;
    size_t bytes = 0;
    int64_t dropped = 0;
    std::deque<StartupLogBuffer::Record> records;
};

State& Buffer() {
    static State state;
    return state;
}

void Keep(const std::string& condition, const std::string& stackTrace, engine::LogType type) {
    State& state = Buffer();
    std::lock_guard lock(state.lock);
    if (state.handler == 0)
        return;  // taken meanwhile
    state.records.push_back({std::time(nullptr), type, condition, stackTrace});
    state.bytes += condition.size() + stackTrace.size();
    // Evicts after appending, so the new record counts too: with capacity 2, a third record pushes
    // out the first and dropped becomes 1. A record whose own text exceeds MaxBytes empties the
    // queue, itself included.
    while (!state.records.empty() &&
           (state.records.size() > state.capacity || state.bytes > StartupLogBuffer::MaxBytes)) {
        const auto& oldest = state.records.front();
        state.bytes -= oldest.condition.size() + oldest.stackTrace.size();
        state.records.pop_front();
        ++state.dropped;
    }
}

}  // namespace

void StartupLogBuffer::Start(size_t capacity) {
    State& state = Buffer();
    std::lock_guard lock(state.lock);
    if (state.handler != 0)
        return;
    state.capacity = capacity;
    state.handler = engine::Debug::AddLogHandler(&Keep);
}

StartupLogBuffer::Kept StartupLogBuffer::Take() {
    State& state = Buffer();
    std::lock_guard lock(state.lock);
    Kept kept;
    if (state.handler == 0)
        return kept;
    engine::Debug::RemoveLogHandler(state.handler);
    state.handler = 0;
    kept.records.assign(std::make_move_iterator(state.records.begin()),
                        std::make_move_iterator(state.records.end()));
    kept.dropped = state.dropped;
    kept.capacity = state.capacity;
    state.records.clear();
    state.bytes = 0;
    state.dropped = 0;
    return kept;
}

}  // namespace zelk::client::detail
