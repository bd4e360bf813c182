// The go-ahead for HotfixAssetPackages' download phase (sent or posted by whoever decides
// about the download, e.g. after asking the player).
#pragma once

#include "zelk/client/core/event/IEventMessage.h"

namespace zelk::client::plugins::assetbundle {

class BeginDownloadPackageEvent : public IEventMessage {};

}  // namespace zelk::client::plugins::assetbundle
