/*
 * Keeps the one getter through which Current finds the player, and counts account days on the
 * server-adjusted clock.
 */
#include "zelk/game/IPlayer.h"

#include <cstdlib>

#include "zelk/core/base/Exception.h"
#include "zelk/core/utils/TimeUtils.h"

namespace zelk::game {

std::function<IPlayer*()> IPlayer::CurrentGetter;

IPlayer* IPlayer::Current() {
    if (!CurrentGetter)
        throw core::NullReferenceException("IPlayer.CurrentGetter is not set");
    return CurrentGetter();
}

int32_t IPlayer::CreateDays() const {
    const int64_t elapsed = std::llabs(core::TimeUtils::Now() - CreateTime());
    // Division drops a started day: 86399 seconds give 1, 86400 give 2.
    return static_cast<int32_t>(elapsed / core::TimeUtils::DaySeconds + 1);
}

}  // namespace zelk::game
