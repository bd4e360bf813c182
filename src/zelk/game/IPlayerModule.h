// A module of the logged-in player (bag, mail, quests ...), implemented by the game code.
#pragma once

#include "async/Task.h"

namespace zelk::game {

class IPlayerModule {
public:
    virtual ~IPlayerModule() = default;
    /// Prepares the module (loads its data, subscribes to its notifications); the game code awaits it on the
    /// main thread before using the module. A failure is the task's error.
    virtual async::Task<> Initialize() = 0;
};

}  // namespace zelk::game
