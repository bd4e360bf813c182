// A message for the game code: the account service's administrator logged the player
// out. The framework itself never sends it.
#pragma once

#include "zelk/client/core/event/IEventMessage.h"

namespace zelk::client {

class AccountServiceAdministratorLogoutEvent : public IEventMessage {};

}  // namespace zelk::client
