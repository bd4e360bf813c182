// Destroys the launch screen object. Nothing in the launch sends it: it is for the
// hot-update code, once its own screen is up.
#pragma once

#include "zelk/client/core/event/IEventMessage.h"

class DestroyUILaunchEvent : public zelk::client::IEventMessage {};
