// A module of the logged-in player (bag, mail, quests ...), implemented by the game code.
#pragma once

#include "async/Task.h"

namespace zelk::game {

class IPlayerModule {
public:
    virtual ~IPlayerModule() = default;
    virtual async::Task<> Initialize() = 0;
};

}  // namespace zelk::game
