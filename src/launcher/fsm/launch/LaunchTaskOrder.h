// The order numbers of the launch tasks: each launch task's Order returns its constant,
// and the launch's TaskExecutor runs them in ascending order.
#pragma once

/// The `Order()` of each launch task; the executor runs lower numbers first.
class LaunchTaskOrder {
public:
    static constexpr int InitGame = 0;  ///< Engine and core modules (run by `UIEnter` before the others).
    static constexpr int RequestRemoteProjectConfig = 10;  ///< The remote project configuration.
    static constexpr int CheckForceUpdate = 20;            ///< The required store update.
    static constexpr int InitAssetSystem = 30;             ///< The asset package system.
    static constexpr int CheckHotfixUpdate = 31;           ///< The content update.
    static constexpr int InitHotfixRuntime = 50;           ///< Loading the hot-update code.
    static constexpr int EnterHotfix = 60;  ///< The entry object; control passes to the hot-update code.
};
