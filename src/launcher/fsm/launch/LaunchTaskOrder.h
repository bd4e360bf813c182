// The order numbers of the launch tasks: each launch task's Order returns its constant,
// and the launch's TaskExecutor runs them in ascending order.
#pragma once

class LaunchTaskOrder {
public:
    static constexpr int InitGame = 0;
    static constexpr int RequestRemoteProjectConfig = 10;
    static constexpr int CheckForceUpdate = 20;
    static constexpr int InitAssetSystem = 30;
    static constexpr int CheckHotfixUpdate = 31;
    static constexpr int InitHotfixRuntime = 50;
    static constexpr int EnterHotfix = 60;
};
