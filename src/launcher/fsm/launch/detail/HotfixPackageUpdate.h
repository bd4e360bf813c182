// CheckHotfixUpdate's link to the asset package system: the three package events it
// listens to and sends, and the content update task it runs (`HotfixAssetPackages` with
// order 0). The event classes mirror those of the asset bundle plugin, field for field,
// in its namespace; with that plugin in the build this header includes its headers
// instead and `MakeHotfixPackageUpdate` makes its task.
#pragma once

#include <cstdint>
#include <memory>

#include "zelk/client/core/event/IEventMessage.h"
#include "zelk/core/tasks/ITask.h"

namespace zelk::client::plugins::assetbundle {

/// What the update found missing; it then waits for BeginDownloadPackageEvent.
class NeedHotfixEvent : public IEventMessage {
public:
    int64_t TotalDownloadCount = 0;
    int64_t TotalDownloadBytes = 0;
};

/// Progress over all packages of the update.
class DownloadingPackageEvent : public IEventMessage {
public:
    int32_t TotalDownloadCount = 0;
    int32_t CurrentDownloadCount = 0;
    int64_t TotalDownloadBytes = 0;
    int64_t CurrentDownloadBytes = 0;
};

/// The go-ahead for the download phase.
class BeginDownloadPackageEvent : public IEventMessage {};

}  // namespace zelk::client::plugins::assetbundle

namespace launch_detail {

/// A new content update task. Throws NotSupportedException while the asset package
/// system is not part of the build.
std::shared_ptr<zelk::core::ITask> MakeHotfixPackageUpdate();

}  // namespace launch_detail
