// Hook of an object that refreshes when a new week begins. The framework never calls it: the game
// code decides when the period has turned (TimeUtils gives the boundaries).
#pragma once

namespace zelk::game {

class IWeeklyRefresh {
public:
    virtual ~IWeeklyRefresh() = default;
    /// Called by the game code, on the main thread, once a new week has begun.
    virtual void OnWeeklyRefresh() = 0;
};

}  // namespace zelk::game
