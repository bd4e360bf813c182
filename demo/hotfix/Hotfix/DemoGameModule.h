// The demo game's own framework module: counts the frames it is updated in and reports
// them when the engine tears it down.
#pragma once

#include <any>
#include <cstdint>

#include "zelk/client/core/module/IModule.h"

namespace hotfix {

class DemoGameModule : public zelk::client::IModule {
public:
    void OnCreate(const std::any& createParam) override;
    void OnUpdate() override { ++_frames; }
    void OnDestroy() override;

    int64_t Frames() const { return _frames; }

private:
    int64_t _frames = 0;
};

}  // namespace hotfix
