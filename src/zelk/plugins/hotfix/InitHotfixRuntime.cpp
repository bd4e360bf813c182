/*
 * Moves module bytes through one map keyed by listed name and hands them to the code runtime. Each
 * asset load puts its entry in the map, and a second map holds the futures of modules still being
 * deciphered until their results replace the empty entries. The metadata and module steps then
 * read the finished map synchronously, so they depend on the loading step having completed.
 * Runtime refusals that mean a build mismatch are turned into HotfixLoadException, while other
 * errors pass through unchanged.
 */
#include "zelk/plugins/hotfix/InitHotfixRuntime.h"

#include <fmt/format.h>

#include <future>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/coderuntime/CodeRuntime.h"
#include "platform/engine/resources/TextAsset.h"
#include "zelk/client/resource/ResourceManager.h"
#include "zelk/core/base/Exception.h"
#include "zelk/core/encryptors/DesEncryptor.h"
#include "zelk/core/log/Log.h"
#include "zelk/core/utils/TimeUtils.h"
#include "zelk/plugins/hotfix/ContentPublicKeys.h"
#include "zelk/plugins/hotfix/HostInterface.h"
#include "zelk/plugins/hotfix/HotfixLoadException.h"

namespace zelk::client::plugins::hotfix {

using zelk::core::Log;
using zelk::core::TimeUtils;

namespace {

// The diagnostic trace of one factory type's static methods.
constexpr std::string_view kTracedTypeName = "AppEventDispatcherZelkFactory";

// The runtime's refusals that are a module built for another host, as the loader's kinds.
std::optional<HotfixFailure> MismatchOf(coderuntime::ModuleLoadFailure failure) {
    // An empty result tells LoadHotfixDll to let the runtime's own exception through, so a new
    // kind of refusal needs a case here only if it is a mismatch between two builds.
    switch (failure) {
        case coderuntime::ModuleLoadFailure::FrameworkMismatch:
            return HotfixFailure::FrameworkMismatch;
        case coderuntime::ModuleLoadFailure::ToolchainMismatch:
            return HotfixFailure::ToolchainMismatch;
        case coderuntime::ModuleLoadFailure::AbiMismatch:
            return HotfixFailure::AbiMismatch;
        default:
            return std::nullopt;
    }
}

// Gives the word for the mismatch text. It is called only with a result of MismatchOf, so the
// default branch stands for AbiMismatch and the two Missing kinds do not reach it.
const char* What(HotfixFailure mismatch) {
    switch (mismatch) {
        case HotfixFailure::FrameworkMismatch:
            return "framework";
        case HotfixFailure::ToolchainMismatch:
            return "toolchain";
        default:
            return "module ABI";
    }
}

}  // namespace

InitHotfixRuntime::InitHotfixRuntime(int order, std::vector<std::string> hotfixDllNameList,
                                     std::vector<std::string> aotDllNameList, std::string packageName)
    : _order(order),
      _hotfixDllNameList(std::move(hotfixDllNameList)),
      _aotDllNameList(std::move(aotDllNameList)),
      _packageName(std::move(packageName)) {}

// The three steps must keep this order: the later two look names up with at(), which throws
// std::out_of_range for a name not loaded yet. The byte map is not cleared afterwards, so a second
// Run on the same object with a non-empty list ends in DuplicateKeyException.
async::Task<bool> InitHotfixRuntime::Run() {
    int64_t start = TimeUtils::NowMs();
    co_await LoadAllDllBytes();
    int64_t now = TimeUtils::NowMs();
    Log::Info("LoadAllDllBytes耗时: " + std::to_string(now - start));

    start = now;
    LoadMetadataForAOTAssemblies();
    now = TimeUtils::NowMs();
    Log::Info("LoadMetadataForAOTAssemblies耗时: " + std::to_string(now - start));

    start = now;
    LoadHotfixDll();
    Log::Info("LoadHotfixDll: " + std::to_string(TimeUtils::NowMs() - start));
    co_return true;
}

async::Task<> InitHotfixRuntime::LoadAllDllBytes() {
    std::vector<async::Task<>> loads;
    loads.reserve(_aotDllNameList.size() + _hotfixDllNameList.size());
    for (const std::string& name : _aotDllNameList)
        loads.push_back(LoadDllBytes(name, false));
    for (const std::string& name : _hotfixDllNameList)
        loads.push_back(LoadDllBytes(name, true));
    // After this await each listed name has its entry in the map, and each hot-update name has a
    // future in _deciphering.
    co_await async::WhenAll(std::move(loads));
    // The modules' deciphering, started as each one's bytes arrived, ends here; the first
    // failure in list order is the one raised.
    for (const std::string& name : _hotfixDllNameList) {
        // get() blocks this thread until that module's deciphering ends and rethrows what it
        // threw. In that case the later futures stay in _deciphering, and because they come from
        // std::async, destroying them waits for their threads to finish.
        if (auto it = _deciphering.find(name); it != _deciphering.end()) {
            _dllBytesDict.at(name) = it->second.get();
            _deciphering.erase(it);
        }
    }
}

// The name is taken by value so that the coroutine frame owns it across the suspension below.
async::Task<> InitHotfixRuntime::LoadDllBytes(std::string name, bool isEncry) {
    std::vector<uint8_t> bytes = co_await GetDllBytes(name, isEncry);
    if (!isEncry) {
        // emplace leaves an existing entry alone and reports false. Both lists share the map, so a
        // name such as "Hotfix.dll" that stands once in each list is refused just like one
        // repeated within a list.
        if (!_dllBytesDict.emplace(name, std::move(bytes)).second)
            throw zelk::core::DuplicateKeyException("Assembly " + name + " is listed twice");
        co_return;
    }
    // The empty entry claims the name before a thread is started, so a duplicate is refused
    // without deciphering it, and it is the slot that LoadAllDllBytes fills later.
    if (!_dllBytesDict.emplace(name, std::vector<uint8_t>()).second)
        throw zelk::core::DuplicateKeyException("Assembly " + name + " is listed twice");
    // A hot-update module is deciphered on a thread of its own while the other modules
    // load: one after another on the main thread this was most of the code load's time.
    zelk::core::DesEncryptor des(zelk::core::DesEncryptor::DefaultKey(),
                                 zelk::core::DesEncryptor::DefaultIv());
    // The lambda owns the decryptor and the bytes by move and touches no member, so the maps need
    // no lock. std::launch::async matters: under the default policy the work could be deferred
    // until get() and run there, one module after another.
    _deciphering.emplace(
        name, std::async(std::launch::async, [des = std::move(des), bytes = std::move(bytes)]() mutable {
            return des.Decrypt(bytes);
        }));
}

// The listed name keeps its own extension, so "Hotfix.dll" is looked up as
// "Assembly/Hotfix.dll.bytes". Here isEncry only selects the failure kind and its wording; the
// deciphering is left to LoadDllBytes.
async::Task<std::vector<uint8_t>> InitHotfixRuntime::GetDllBytes(std::string name, bool isEncry) {
    Log::Info("Get Dll Bytes With DesEncryptor: " + name);
    const std::string path = "Assembly/" + name + ".bytes";
    std::shared_ptr<engine::TextAsset> asset =
        co_await resource::ResourceManager::Instance()->LoadAssetAsync<engine::TextAsset>(path);
    if (!asset) {
        throw HotfixLoadException(isEncry ? HotfixFailure::MissingModule : HotfixFailure::MissingDescriptor,
                                  name,
                                  (isEncry ? "Hot-update module " : "Metadata descriptor ") + name +
                                      " is listed but missing: Assembly asset not found: " + path);
    }
    co_return asset->Bytes();  // a hot-update module still enciphered: see LoadDllBytes
}

void InitHotfixRuntime::LoadMetadataForAOTAssemblies() {
    Log::Info("LoadMetadataForAOTAssemblies");
    // Stands outside the loop so that the host interface is set even when no descriptor is listed,
    // and before LoadHotfixDll opens a module.
    coderuntime::CodeRuntime::SetHostInterface(FrameworkInterface());
    const coderuntime::MetadataMode mode = coderuntime::MetadataMode::Superset;
    for (const std::string& name : _aotDllNameList) {
        const coderuntime::MetadataLoadResult ret =
            coderuntime::CodeRuntime::LoadSupplementaryMetadata(_dllBytesDict.at(name), mode);
        const std::string text = fmt::format("LoadMetadataForAOTAssembly: {0}. mode: {1} ret: {2}", name,
                                             coderuntime::ToString(mode), coderuntime::ToString(ret));
        // A result other than Ok is logged as a warning and the loop goes on, so one rejected
        // descriptor stops neither the remaining ones nor the modules.
        if (ret == coderuntime::MetadataLoadResult::Ok) {
            Log::Info(text);
        } else {
            Log::Warning(text);
        }
    }
}

void InitHotfixRuntime::LoadHotfixDll() {
    // With nothing to load, the public key setting is not read either, so a malformed one goes
    // unreported in that case.
    if (_hotfixDllNameList.empty())
        return;
    const std::vector<coderuntime::PublicKey> keys = ContentPublicKeys::Get();
    std::vector<coderuntime::SignedModuleBytes> modules;
    modules.reserve(_hotfixDllNameList.size());
    // Pairs each module's bytes with the listed name and package that its signature is checked
    // against. The order of this vector is the load order.
    for (const std::string& name : _hotfixDllNameList)
        modules.push_back({_dllBytesDict.at(name), {name, _packageName}});
    // In list order, each module's run-on-load methods before the next module opens; the
    // signatures are checked meanwhile on worker threads.
    try {
        coderuntime::CodeRuntime::LoadSignedModules(
            modules, keys,
            [this](const coderuntime::ModuleInfo& assembly) { RuntimeInitializeOnLoadMethod(assembly); });
    } catch (const coderuntime::ModuleLoadException& e) {
        // Only the three mismatch kinds are translated. The bare rethrow keeps the original
        // exception with its own type, and a translated one carries the original as its cause. The
        // word from What fills both places of {1}: "Hot-update module Hotfix.dll was built for
        // framework 1.1.0, this host has framework 1.0.0".
        const auto failure = MismatchOf(e.Kind());
        if (!failure)
            throw;
        throw HotfixLoadException(
            *failure, e.Module(),
            fmt::format("Hot-update module {0} was built for {1} {2}, this host has {1} {3}", e.Module(),
                        What(*failure), e.ModuleValue(), e.HostValue()),
            e.ModuleValue(), e.HostValue(), std::current_exception());
    }
}

// Called by the runtime for each module it has loaded, before the next one opens. An exception
// from an invoked method is not caught here, so it also ends the loop over the remaining types.
void InitHotfixRuntime::RuntimeInitializeOnLoadMethod(const coderuntime::ModuleInfo& assembly) {
    Log::Info(fmt::format("RuntimeInitializeOnLoadMethod assembly: {0}", assembly.FullName()));
    for (const coderuntime::TypeInfo* type : assembly.Types()) {
        // A substring match, so a type whose name merely contains the text is traced too. Tracing
        // only adds log lines and does not affect which methods run.
        const bool traced = type->Name().find(kTracedTypeName) != std::string::npos;
        const std::vector<const coderuntime::MethodInfo*> methodArr = type->StaticMethods();
        if (traced) {
            Log::Info(fmt::format("RuntimeInitializeOnLoadMethod methodArr: {0}", methodArr.size()));
            for (const coderuntime::MethodInfo* method : methodArr) {
                Log::Info("RuntimeInitializeOnLoadMethod method: " + method->Name());
            }
        }
        for (const coderuntime::MethodInfo* method : methodArr) {
            if (!coderuntime::CodeRuntime::IsRunOnLoad(*method))
                continue;
            Log::Info("RuntimeInitializeOnLoadMethod: " + type->Name() + "/" + method->Name());
            // Static methods have no instance, hence the null target. The argument list is empty,
            // so a run-on-load method has to be one that takes no parameters.
            method->Invoke(nullptr, {});
        }
    }
}

}  // namespace zelk::client::plugins::hotfix
