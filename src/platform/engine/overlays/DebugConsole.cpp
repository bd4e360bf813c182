/*
 * Collects log records in a locked buffer and copies them to a text element on the next update
 * after a change. The handler added in `Awake` may run on a logging thread and touches only the
 * buffer, while `Update` does the UI work on the main thread. `OnDestroy` ends the subscription.
 */
#include "platform/engine/overlays/DebugConsole.h"

#include <algorithm>
#include <deque>
#include <mutex>

#include "platform/engine/app/Debug.h"
#include "platform/engine/objects/GameObject.h"
#include "platform/engine/resources/ComponentFields.h"
#include "platform/engine/ui/Text.h"

namespace engine {

struct DebugConsole::Buffer {
    mutable std::mutex mutex;
    std::deque<std::string> lines;
    std::size_t capacity = 100;
    bool changed = false;

    void Add(std::string line) {
        std::lock_guard lock(mutex);
        lines.push_back(std::move(line));
        Trim();
        changed = true;
    }
    // Caller holds the lock.
    void Trim() {
        while (lines.size() > capacity)
            lines.pop_front();
    }
};

DebugConsole::DebugConsole() : _buffer(std::make_shared<Buffer>()) {}
DebugConsole::~DebugConsole() = default;

std::size_t DebugConsole::Capacity() const {
    std::lock_guard lock(_buffer->mutex);
    return _buffer->capacity;
}

void DebugConsole::SetCapacity(std::size_t capacity) {
    std::lock_guard lock(_buffer->mutex);
    _buffer->capacity = std::max<std::size_t>(capacity, 1);
    _buffer->Trim();
    _buffer->changed = true;
}

std::vector<std::string> DebugConsole::Lines() const {
    std::lock_guard lock(_buffer->mutex);
    return {_buffer->lines.begin(), _buffer->lines.end()};
}

void DebugConsole::Clear() {
    std::lock_guard lock(_buffer->mutex);
    _buffer->lines.clear();
    _buffer->changed = true;
}

void DebugConsole::Awake() {
    // The handler holds only a weak reference, so a record that arrives after the component is
    // gone finds no buffer and is dropped. While a line is being added, `b` keeps the buffer
    // alive.
    std::weak_ptr<Buffer> buffer = _buffer;
    _handler = Debug::AddLogHandler([buffer](const std::string& condition, const std::string&, LogType type) {
        auto b = buffer.lock();
        if (!b)
            return;
        std::string line = "[";  // appended, not `"[" + std::string(...)`: GCC 12 warns (-Wrestrict)
        line += LogTypeName(type);
        line += "] ";
        line += condition;
        b->Add(std::move(line));
    });
}

void DebugConsole::Update() {
    std::string shown;
    {
        std::lock_guard lock(_buffer->mutex);
        if (!_buffer->changed)
            return;
        // Cleared under the same lock that covers the copy, so a line added afterwards sets the
        // flag again and is shown by the next update.
        _buffer->changed = false;
        for (const auto& line : _buffer->lines) {
            if (!shown.empty())
                shown += '\n';
            shown += line;
        }
    }
    // The lock is released by now, so a log record written during `SetText` can enter the buffer
    // without a deadlock.
    if (auto* text = GetComponent<Text>())
        text->SetText(std::move(shown));
}

void DebugConsole::OnDestroy() {
    if (_handler != 0)
        Debug::RemoveLogHandler(_handler);
    _handler = 0;
}

void DebugConsole::Deserialize(const ComponentFields& fields) {
    // `Capacity()` takes and releases the mutex before `SetCapacity` locks it again; a missing
    // field keeps the present value.
    SetCapacity(fields.Get<std::size_t>("capacity", Capacity()));
}

}  // namespace engine
