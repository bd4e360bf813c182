// The component of the entry object "Prefab/Entry": once the launch hands over, the game
// shows that it runs on the framework (its own module, the project configuration, the
// key-value store, events, a timer, the server's time endpoint, the log upload), removes
// the launch screen and ends the application after "runSeconds" (template field).
//
// Thread affinity: main thread, as every component.
#pragma once

#include <string>

#include "async/Task.h"
#include "platform/engine/objects/Component.h"

namespace hotfix {

class GameEntry : public engine::Component {
public:
    /// The name object templates use for this component.
    static constexpr const char* ComponentName = "Hotfix.GameEntry";

    void Deserialize(const engine::ComponentFields& fields) override;
    void Start() override;

private:
    static async::Task<> Play(float runSeconds, std::string timePath);

    float _runSeconds = 3.0f;
    std::string _timePath = "/time";
};

}  // namespace hotfix
