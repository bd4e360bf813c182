// Reserved for the launch's start; nothing sends it and the launch screen ignores it.
#pragma once

#include "zelk/client/core/event/IEventMessage.h"

class StartLaunchEvent : public zelk::client::IEventMessage {};
