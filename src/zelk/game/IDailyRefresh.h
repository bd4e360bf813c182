// Hook of an object that refreshes when a new day begins. The framework never calls it: the game
// code decides when the period has turned (TimeUtils gives the boundaries).
#pragma once

namespace zelk::game {

class IDailyRefresh {
public:
    virtual ~IDailyRefresh() = default;
    /// Called by the game code, on the main thread, once a new day has begun.
    virtual void OnDailyRefresh() = 0;
};

}  // namespace zelk::game
