/*
 * Serves module bytes from memory and leaves each load unresolved until the test releases it. A
 * request queues a promise and hands out its task; Complete later takes the load off the queue,
 * looks up the bytes and sets the result. The remaining helpers make the bytes and build settings
 * that such a test feeds in.
 */
#include "support/AssemblyAssets.h"

#include <algorithm>

#include "platform/engine/resources/TextAsset.h"
#include "support/CodeModules.h"
#include "zelk/client/resource/DefaultResourceLoader.h"
#include "zelk/core/base/BuildSettings.h"
#include "zelk/core/encryptors/DesEncryptor.h"
#include "zelk/core/utils/CodecUtils.h"
#include "zelk/plugins/hotfix/HostInterface.h"

namespace zelk::client::test {

struct AssemblyLoader::PendingLoad {
    std::string path;
    async::Promise<resource::AnyAssetHandle> promise;
};

void AssemblyLoader::Add(const std::string& name, std::vector<uint8_t> bytes) {
    // Adding a name again replaces its bytes. They are looked up on completion, so this still
    // affects a load already requested.
    _assets["Assembly/" + name + ".bytes"] = std::move(bytes);
}

std::vector<std::string> AssemblyLoader::Pending() const {
    std::vector<std::string> paths;
    for (const auto& load : _pending)
        paths.push_back(load->path);
    return paths;
}

void AssemblyLoader::Complete(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        const std::string path = "Assembly/" + name + ".bytes";
        // Finds the oldest match only; two requests for one path need the name given twice.
        auto it = std::find_if(_pending.begin(), _pending.end(),
                               [&](const auto& load) { return load->path == path; });
        // A name nobody has asked for is skipped silently.
        if (it == _pending.end())
            continue;
        std::shared_ptr<PendingLoad> load = *it;
        // Removed before the result is set, with `load` keeping it alive, so that a caller resumed
        // by the result may queue further loads without upsetting the iterator.
        _pending.erase(it);
        auto asset = _assets.find(path);
        std::shared_ptr<engine::Asset> found;
        if (asset != _assets.end())
            found = std::make_shared<engine::TextAsset>(name, asset->second);
        // An unknown path still succeeds, with a handle around a null asset.
        load->promise.SetResult(std::make_shared<resource::DefaultAssetHandle>(std::move(found)));
    }
}

void AssemblyLoader::CompleteAllReversed() {
    // The queue is read afresh each turn, so loads requested meanwhile are completed too.
    while (!_pending.empty()) {
        const std::string path = _pending.back()->path;
        // Takes the name back out of the path: "Assembly/Order.A.bytes" has 22 characters, and 22
        // - 9 - 6 leaves the 7 of "Order.A". Every pending path must have this form.
        Complete({path.substr(9, path.size() - 9 - 6)});  // "Assembly/" ... ".bytes"
    }
}

bool AssemblyLoader::IsAssetExist(const std::string& path) {
    return _assets.count(path) != 0;
}

// Not a coroutine, so the load is queued during the call itself, before anyone awaits the task.
async::Task<resource::AnyAssetHandle> AssemblyLoader::LoadAssetAsync(std::string path, engine::AssetKind) {
    auto load = std::make_shared<PendingLoad>();
    load->path = std::move(path);
    _pending.push_back(load);
    return load->promise.GetTask();
}

async::Task<std::shared_ptr<resource::ISceneHandle>> AssemblyLoader::LoadSceneAsync(std::string,
                                                                                    engine::LoadSceneMode,
                                                                                    bool) {
    co_return nullptr;
}

void SetHotfixBuildSettings() {
    // DES needs a key and an initial vector of exactly 8 bytes each, so keep the length when
    // changing these.
    core::BuildSettings::Set("DesKey", "test-key");
    core::BuildSettings::Set("DesIv", "test-iv!");
    const auto key = coderuntime::test::TestPublicKey();
    core::BuildSettings::Set("ContentPublicKeys", core::CodecUtils::Base64(key));
}

std::vector<uint8_t> StoredHotfixBytes(const std::vector<uint8_t>& signedModule) {
    core::DesEncryptor des(core::DesEncryptor::DefaultKey(), core::DesEncryptor::DefaultIv());
    return des.Encrypt(signedModule);
}

// Giving a different `listedAs` signs one module's file under another module's identity.
std::vector<uint8_t> StoredHotfixModule(const std::string& module, const std::string& listedAs) {
    return StoredHotfixBytes(coderuntime::test::SignedTestModule(
        module, coderuntime::test::TestIdentity(listedAs.empty() ? module : listedAs)));
}

std::vector<uint8_t> MetadataDescriptorBytes(const std::string& assembly, bool matching) {
    coderuntime::MetadataDescriptor descriptor{assembly, plugins::hotfix::FrameworkInterface()};
    // Only the fingerprint is replaced; the rest of the interface stays that of this host.
    if (!matching)
        descriptor.Interface.Fingerprint = std::string(64, 'f');
    const std::string text = descriptor.ToText();
    return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace zelk::client::test
