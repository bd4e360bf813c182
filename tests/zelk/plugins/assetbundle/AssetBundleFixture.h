// A framework engine with the asset package system for the plugin's tests: the event bus,
// a test signing key accepted by the build settings, packages made against given hosts,
// and waits that run frames while worker threads finish.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/assetpkg/AssetSystem.h"
#include "platform/engine/loop/FrameLoop.h"
#include "support/ClientTest.h"
#include "support/Frames.h"
#include "support/assetpkg/PackageFixture.h"
#include "zelk/client/Engine.h"
#include "zelk/client/core/event/EventManager.h"
#include "zelk/core/base/BuildSettings.h"
#include "zelk/plugins/assetbundle/decryption/DefaultDecryptionService.h"
#include "zelk/plugins/assetbundle/task/AssetPackageUpdater.h"

namespace zelk::client::plugins::assetbundle::test {

class AssetBundleTest : public client::test::ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        auto started = Engine::Initialize(false);
        started.Get();
        Engine::CreateModule<EventManager>();
        assetpkg::AssetSystem::Destroy();
        assetpkg::AssetSystem::Initialize();
        core::BuildSettings::Set("ContentPublicKeys", assetpkg::Base64Encode(key.publicKey));
    }
    void TearDown() override {
        assetpkg::AssetSystem::Destroy();
        AssetPackageUpdater::RequestTimeoutMs = 60000;
        core::BuildSettings::Set("ContentPublicKeys", "");
        ClientTest::TearDown();
    }

    /// Frames (16 ms of game time each, with a short real pause for worker threads) until
    /// `done` holds or `seconds` of real time pass.
    template <class Done>
    bool RunFramesUntil(Done done, int seconds = 30) {
        return zelk::test::FramesUntil(done, seconds, 0.016f);
    }

    /// A package in host mode against `host`, cached in this test's data folder.
    std::shared_ptr<assetpkg::ResourcePackage> HostPackage(const std::string& name, const std::string& host,
                                                           bool isDefault = false) {
        auto package = assetpkg::AssetSystem::CreatePackage(name);
        if (isDefault)
            assetpkg::AssetSystem::SetDefaultPackage(package);
        assetpkg::InitializeParameters p;
        p.DefaultHostServer = host;
        p.CacheRoot = DataPath() / "Packages";
        p.PublicKeys = {key.publicKey};
        p.DecryptionServices = std::make_shared<DefaultDecryptionService>();
        p.Transfer.RetryDelayMs = 10;
        const auto r = zelk::test::AwaitFrames(package->InitializeAsync(p));
        EXPECT_TRUE(r.Succeeded()) << r.Error;
        return package;
    }

    assetpkg::Ed25519::KeyPair key = assetpkg::Ed25519::Generate();
};

}  // namespace zelk::client::plugins::assetbundle::test
