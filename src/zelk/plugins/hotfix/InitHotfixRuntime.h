// The framework task that brings the game's hot-update code in: it reads every code
// module's bytes out of the asset packages ("Assembly/<name>.bytes" through the resource
// manager; the hot-update ones DES-deciphered), hands the supplementary metadata
// descriptors to the code runtime, then loads the hot-update modules in list order, each
// one's run-on-load methods running before the next module loads.
//
//   InitHotfixRuntime task(0, {"Zelk.Client.dll", "Hotfix.dll"}, {"Zelk.Core.dll"});
//   bool ok = co_await task.Run();
//
// Trust: a hot-update module's deciphered bytes are a signed module (plain library bytes
// and an Ed25519 signature bound to the module's listed name and the package, see
// platform/coderuntime/SignedModule.h). The signature must verify under one of the build
// setting "ContentPublicKeys" (comma-separated Base64 keys) before the module is opened;
// the DES layer is the stored format, not what makes the code trusted.
//
// Errors fail the task (the exception leaves Run): a listed module or descriptor whose
// asset is missing, and a module built for another framework version, toolchain or module
// ABI (HotfixLoadException: a typed kind, the module's name and both values, for a panel
// of its own), a failed deciphering (CryptographicException), a name listed twice
// (DuplicateKeyException), a refused signature or other refused module
// (coderuntime::SignatureException, ModuleLoadException), a malformed public key setting
// (FormatException), and whatever a run-on-load method throws; modules after the failing
// one are not loaded. A rejected metadata descriptor is only logged.
//
// The lists come from the launch; ContentModuleLists.h gives the content's own.
//
// Thread affinity: main thread (the resource manager's); the asset loads run concurrently
// as asynchronous operations there, everything else in sequence.
#pragma once

#include <cstdint>
#include <future>
#include <string>
#include <unordered_map>
#include <vector>

#include "async/Task.h"
#include "zelk/core/tasks/ITask.h"

namespace coderuntime {
class ModuleInfo;
}

namespace zelk::client::plugins::hotfix {

class InitHotfixRuntime : public zelk::core::ITask {
public:
    /// `hotfixDllNameList` in load order; both lists are asset file names ("Hotfix.dll").
    /// `packageName`: the package the modules come from (the game's one package), which
    /// their signatures must name.
    InitHotfixRuntime(int order, std::vector<std::string> hotfixDllNameList,
                      std::vector<std::string> aotDllNameList, std::string packageName = "DefaultPackage");

    int Order() const override { return _order; }
    /// Completes with true once every module is loaded and its run-on-load methods ran.
    async::Task<bool> Run() override;

private:
    async::Task<> LoadAllDllBytes();
    async::Task<> LoadDllBytes(std::string name, bool isEncry);
    /// The asset's bytes as stored (a hot-update module still DES-enciphered).
    async::Task<std::vector<uint8_t>> GetDllBytes(std::string name, bool isEncry);
    void LoadMetadataForAOTAssemblies();
    void LoadHotfixDll();
    void RuntimeInitializeOnLoadMethod(const coderuntime::ModuleInfo& assembly);

    int _order;
    std::vector<std::string> _hotfixDllNameList;
    std::vector<std::string> _aotDllNameList;
    std::string _packageName;
    std::unordered_map<std::string, std::vector<uint8_t>> _dllBytesDict;
    /// The hot-update modules being deciphered, by name, until LoadAllDllBytes takes them.
    std::unordered_map<std::string, std::future<std::vector<uint8_t>>> _deciphering;
};

}  // namespace zelk::client::plugins::hotfix
