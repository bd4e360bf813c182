// Reserved; nothing sends it and nothing listens to it.
#pragma once

#include "zelk/client/core/event/IEventMessage.h"

class DestroyUIEnterEvent : public zelk::client::IEventMessage {};
