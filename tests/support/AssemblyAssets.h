// Code module assets for the hot-update loader tests: a resource loader that serves
// "Assembly/<name>.bytes" text assets from memory and completes each load only when the
// test releases it (so the test picks the order in which bytes arrive), and helpers that
// store test modules the way the content build does (signed, then DES-enciphered under
// the build settings "DesKey"/"DesIv") and metadata descriptors of this host.
//
//   auto loader = std::make_shared<test::AssemblyLoader>();
//   loader->Add("Order.A", test::StoredHotfixModule("Order.A"));
//   auto run = task.Run();
//   loader->CompleteAll({"Order.A"});
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "zelk/client/resource/IResourceLoader.h"

namespace zelk::client::test {

class AssemblyLoader : public resource::IResourceLoader {
public:
    using IResourceLoader::LoadAssetAsync;

    /// Serves `bytes` at "Assembly/<name>.bytes".
    void Add(const std::string& name, std::vector<uint8_t> bytes);
    /// The paths asked for and not completed yet, in request order.
    std::vector<std::string> Pending() const;
    /// Completes the pending loads of these names, in this order (a name without an asset
    /// completes with no asset).
    void Complete(const std::vector<std::string>& names);
    /// Completes every pending load, the last requested first.
    void CompleteAllReversed();

    bool IsAssetExist(const std::string& path) override;
    async::Task<resource::AnyAssetHandle> LoadAssetAsync(std::string path, engine::AssetKind kind) override;
    async::Task<std::shared_ptr<resource::ISceneHandle>> LoadSceneAsync(std::string, engine::LoadSceneMode,
                                                                        bool) override;
    void UnloadUnusedAssets() override {}
    bool IsAssetExist(const std::string&, const std::string& path) override { return IsAssetExist(path); }
    async::Task<resource::AnyAssetHandle> LoadAssetAsync(std::string, std::string path,
                                                         engine::AssetKind kind) override {
        return LoadAssetAsync(std::move(path), kind);
    }
    async::Task<std::shared_ptr<resource::ISceneHandle>> LoadSceneAsync(std::string, std::string path,
                                                                        engine::LoadSceneMode mode,
                                                                        bool active) override {
        return LoadSceneAsync(std::move(path), mode, active);
    }
    void UnloadUnusedAssets(const std::string&) override {}

private:
    struct PendingLoad;
    std::map<std::string, std::vector<uint8_t>> _assets;
    std::vector<std::shared_ptr<PendingLoad>> _pending;
};

/// Sets "DesKey", "DesIv" and "ContentPublicKeys" (the test key) in the build settings.
void SetHotfixBuildSettings();
/// The test module file "<module>.so" signed with the test key for the listed name
/// `listedAs` (empty: `module`) in the test package, and DES-enciphered.
std::vector<uint8_t> StoredHotfixModule(const std::string& module, const std::string& listedAs = "");
/// Same for bytes of the test's choice.
std::vector<uint8_t> StoredHotfixBytes(const std::vector<uint8_t>& signedModule);
/// A supplementary metadata descriptor of `assembly` for this host's interface, or one
/// with another fingerprint when `matching` is false.
std::vector<uint8_t> MetadataDescriptorBytes(const std::string& assembly, bool matching = true);

}  // namespace zelk::client::test
