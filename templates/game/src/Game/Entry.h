// The component of the entry object "Prefab/Entry" (content/Prefab/Entry.template): the
// launch makes that object once the content is verified and the code loaded, and from
// then on the game has control. Fields of the template: "runSeconds" (end the application
// that long after the start; 0, the template's value, keeps it running until its window
// is closed or it gets Ctrl-C).
//
// Thread affinity: main thread, as every component.
#pragma once

#include "async/Task.h"
#include "platform/engine/objects/Component.h"

namespace game {

class Entry : public engine::Component {
public:
    void Deserialize(const engine::ComponentFields& fields) override;
    void Start() override;

private:
    static async::Task<> Play(float runSeconds);

    float _runSeconds = 0.0f;
};

}  // namespace game
