// A module of the logged-in player (bag, mail, quests ...), implemented by the game code.
#pragma once

#include "async/Task.h"

namespace zelk::game {

class IPlayerModule {
public:
    virtual ~IPlayerModule() = default;
    /// Prepares the module for use; implemented and awaited by the game code, on the main
    /// thread (the framework never calls it). A failure is the task's error.
    virtual async::Task<> Initialize() = 0;
};

}  // namespace zelk::game
