// The content download was given the go-ahead. The launch screen does nothing with it.
#pragma once

#include "zelk/client/core/event/IEventMessage.h"

class StartHotfixEvent : public zelk::client::IEventMessage {};
