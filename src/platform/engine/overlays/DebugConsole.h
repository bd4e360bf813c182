// The in-game debug console overlay: keeps the last lines of the engine's log (a line per
// record, "[<type>] <condition>") and shows them in the text element on its object.
// Document fields: "capacity" (lines kept, default 100).
//
// Thread affinity: records arrive on the thread that logged (the line buffer is locked);
// everything else is main thread only. Subscribed from `Awake` until `OnDestroy`.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/objects/Component.h"

namespace engine {

class DebugConsole : public Component {
public:
    /// The resource path of the overlay's template.
    static constexpr const char* TemplatePath = "Engine/DebugConsole";

    DebugConsole();
    ~DebugConsole() override;

    /// How many lines are kept (100 unless set).
    std::size_t Capacity() const;
    /// At least 1; drops the oldest lines beyond it.
    void SetCapacity(std::size_t capacity);
    /// The kept lines, oldest first.
    std::vector<std::string> Lines() const;
    /// Forgets every kept line.
    void Clear();

    void Awake() override;
    void Update() override;
    void OnDestroy() override;
    void Deserialize(const ComponentFields& fields) override;

private:
    // Shared with the log handler, which may still run on another thread while the
    // component goes away.
    struct Buffer;
    std::shared_ptr<Buffer> _buffer;
    int _handler = 0;
};

}  // namespace engine
