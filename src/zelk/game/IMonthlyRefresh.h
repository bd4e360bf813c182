// Hook of an object that refreshes when a new month begins. The framework never calls it: the game
// code decides when the period has turned (TimeUtils gives the boundaries).
#pragma once

namespace zelk::game {

class IMonthlyRefresh {
public:
    virtual ~IMonthlyRefresh() = default;
    /// Called by the game code, on the main thread, once a new month has begun.
    virtual void OnMonthlyRefresh() = 0;
};

}  // namespace zelk::game
