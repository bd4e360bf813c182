// The launch task that starts the hot-update code runtime (Order 50): it completes the
// list of hot-update modules with the SDK wrappers, then runs the hot-update plugin's
// InitHotfixRuntime over the lists the content's active manifest names (the game's own,
// see zelk/plugins/hotfix/ContentModuleLists.h) or, when it names none, over the twelve
// modules and the twelve supplementary metadata descriptors below. After it, EnterHotfix
// creates the entry object whose components live in these modules.
//
// The task appends the SDK names on every run, so a launch runs it once. Errors of the
// plugin fail the task (and so the launch) with a `LaunchFailureError` of the kind "game
// files incomplete"; the loader's own kind (zelk::client::plugins::hotfix::
// HotfixLoadException: a missing listed module, a module built for another framework
// version or toolchain) picks the support code.
//
// Thread affinity: main thread.
#pragma once

#include <string>
#include <vector>

#include "async/Task.h"
#include "launcher/fsm/launch/LaunchTaskOrder.h"
#include "zelk/core/tasks/ITask.h"

class InitHotfixRuntime : public zelk::core::ITask {
public:
    /// The hot-update modules in load order: the first three from the start, the nine SDK
    /// wrappers appended by Run.
    static std::vector<std::string> HotfixAssemblyNames;
    /// The supplementary metadata descriptors of the interfaces the host precompiles: the
    /// C++ standard library's three (core, system, extensions), the framework's, the host
    /// application's, the asset package system's, the serialization libraries' and the
    /// tweening library's two.
    static std::vector<std::string> AOTMetaAssemblyNames;
    /// The names Run appends to HotfixAssemblyNames, in order.
    static const std::vector<std::string>& SdkAssemblyNames();

    /// LaunchTaskOrder::InitHotfixRuntime (50).
    int Order() const override { return LaunchTaskOrder::InitHotfixRuntime; }
    /// Appends the SDK names, runs the plugin task over both lists and completes with
    /// true; the plugin's errors leave it.
    async::Task<bool> Run() override;
};
