// Hook of an object that refreshes when a new month begins. The framework never calls it: the game
// code decides when the period has turned (TimeUtils gives the boundaries).
#pragma once

namespace zelk::game {

class IMonthlyRefresh {
public:
    virtual ~IMonthlyRefresh() = default;
    virtual void OnMonthlyRefresh() = 0;
};

}  // namespace zelk::game
