#include "platform/assetpkg/ResourcePackage.h"

#include <chrono>
#include <set>
#include <stdexcept>

#include "platform/assetpkg/BundleFile.h"
#include "platform/assetpkg/ContentFolder.h"
#include "platform/assetpkg/detail/Files.h"
#include "platform/assetpkg/detail/HttpFetch.h"

namespace assetpkg {
namespace {

namespace fs = std::filesystem;

constexpr int64_t kMaxVersionBytes = 256;
constexpr int64_t kMaxManifestBytes = 16 << 20;
constexpr int64_t kSignatureBytes = 64;

OperationResult Succeed() {
    return {EOperationStatus::Succeed, {}};
}
OperationResult Fail(std::string error) {
    return {EOperationStatus::Failed, std::move(error)};
}

std::string TrimVersion(std::string text) {
    while (!text.empty() &&
           (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    return text.substr(i);
}

int64_t NowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string VersionFileName(const std::string& package) {
    return package + ".version";
}
std::string ManifestFileName(const std::string& package, const std::string& version) {
    return package + "_" + version + ".json";
}

}  // namespace

struct ResourcePackage::OpenBundle {
    std::unique_ptr<BundleFile> file;
};

class ResourcePackage::Handle : public AssetHandle {
public:
    Handle(AssetInfo info, std::string error) : _info(std::move(info)), _error(std::move(error)) {}
    Handle(AssetInfo info, std::shared_ptr<OpenBundle> bundle, std::vector<uint8_t> bytes)
        : _info(std::move(info)), _bundle(std::move(bundle)), _bytes(std::move(bytes)), _valid(true) {}

    bool IsValid() const override { return _valid; }
    const std::string& LastError() const override { return _error; }
    const AssetInfo& GetAssetInfo() const override { return _info; }
    const std::vector<uint8_t>& Bytes() const override { return _bytes; }
    void Release() override { _bundle.reset(); }

private:
    AssetInfo _info;
    std::string _error;
    std::shared_ptr<OpenBundle> _bundle;
    std::vector<uint8_t> _bytes;
    bool _valid = false;
};

ResourcePackage::ResourcePackage(std::string packageName) : _packageName(std::move(packageName)) {
    if (!PackageManifest::IsSafeFileName(_packageName))
        throw std::invalid_argument("package name is not a plain file name: " + _packageName);
}

ResourcePackage::~ResourcePackage() = default;

// One network operation at a time: the version and the manifest update share the pending
// state. Lives in the operation's frame, so it ends when the operation completes.
class ResourcePackage::BusyScope {
public:
    BusyScope(ResourcePackage& package, const char* operation) : _package(package) {
        if (_package._busy)
            throw std::logic_error(std::string(operation) + ": package " + _package._packageName +
                                   " is already updating");
        _package._busy = true;
    }
    ~BusyScope() { _package._busy = false; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    ResourcePackage& _package;
};

void ResourcePackage::RequireInitialized(const char* operation) const {
    if (!_initialized)
        throw std::logic_error(std::string(operation) + ": package " + _packageName + " is not initialized");
}

fs::path ResourcePackage::CacheFolder() const {
    return _params.CacheRoot / _packageName;
}
fs::path ResourcePackage::BuildinFolder() const {
    return _params.BuildinRoot / _packageName;
}

std::string ResourcePackage::GetPackageVersion() const {
    return _active ? _active->PackageVersion : std::string();
}

int64_t ResourcePackage::AcceptedSequence() const {
    const auto text = detail::ReadFileCapped(CacheFolder() / "sequence", 32);
    if (!text)
        return 0;
    try {
        return std::stoll(*text);
    } catch (const std::exception&) {
        return 0;
    }
}

std::vector<std::string> ResourcePackage::Hosts() const {
    std::vector<std::string> hosts{_params.DefaultHostServer};
    const std::string fallback =
        _params.FallbackHostServer.empty() ? _params.DefaultHostServer : _params.FallbackHostServer;
    hosts.push_back(fallback);
    return hosts;
}

std::shared_ptr<const PackageManifest> ResourcePackage::LoadVerified(const std::string& json,
                                                                     const std::string& signature,
                                                                     const std::string& version,
                                                                     std::string* error) const {
    const auto bytes = std::span(reinterpret_cast<const uint8_t*>(json.data()), json.size());
    const auto sig = std::span(reinterpret_cast<const uint8_t*>(signature.data()), signature.size());
    if (!Ed25519::VerifyAny(_params.PublicKeys, bytes, sig)) {
        *error = "manifest signature not valid for any accepted key";
        return nullptr;
    }
    std::shared_ptr<PackageManifest> manifest;
    try {
        manifest = std::make_shared<PackageManifest>(PackageManifest::Parse(json));
    } catch (const ManifestError& e) {
        *error = e.what();
        return nullptr;
    }
    if (manifest->PackageName != _packageName) {
        *error = "manifest is for package " + manifest->PackageName + ", not " + _packageName;
        return nullptr;
    }
    if (manifest->PackageVersion != version) {
        *error = "manifest is for version " + manifest->PackageVersion + ", not " + version;
        return nullptr;
    }
    return manifest;
}

std::shared_ptr<const PackageManifest> ResourcePackage::LoadManifestFiles(const fs::path& json,
                                                                          const std::string& version,
                                                                          std::string* error) const {
    const auto text = detail::ReadFileCapped(json, kMaxManifestBytes);
    const auto sig = detail::ReadFileCapped(json.string() + ".sig", kSignatureBytes);
    if (!text || !sig) {
        *error = "no readable manifest " + json.filename().string();
        return nullptr;
    }
    return LoadVerified(*text, *sig, version, error);
}

async::Task<OperationResult> ResourcePackage::InitializeAsync(InitializeParameters parameters) {
    if (_initialized)
        co_return Fail("package " + _packageName + " is already initialized");
    _params = std::move(parameters);
    std::string error;
    switch (_params.PlayMode) {
        case EPlayMode::HostPlayMode: {
            std::error_code ec;
            fs::create_directories(CacheFolder() / "files", ec);
            fs::create_directories(CacheFolder() / "manifests", ec);
            if (ec)
                co_return Fail("cannot create the cache folder " + CacheFolder().string() + ": " +
                               ec.message());
            _initialized = true;
            // The cache's active version, else the one built into the application.
            if (const auto version = detail::ReadFileCapped(CacheFolder() / "active", kMaxVersionBytes)) {
                const std::string v = TrimVersion(*version);
                if (PackageManifest::IsSafeVersion(v)) {
                    auto m = LoadManifestFiles(CacheFolder() / "manifests" / (v + ".json"), v, &error);
                    if (m && ActivateIfComplete(m))
                        co_return Succeed();
                }
            }
            [[fallthrough]];
        }
        case EPlayMode::OfflinePlayMode: {
            _initialized = true;
            const auto version =
                detail::ReadFileCapped(BuildinFolder() / VersionFileName(_packageName), kMaxVersionBytes);
            if (version) {
                const std::string v = TrimVersion(*version);
                if (PackageManifest::IsSafeVersion(v)) {
                    auto m =
                        LoadManifestFiles(BuildinFolder() / ManifestFileName(_packageName, v), v, &error);
                    if (m)
                        ActivateIfComplete(m);
                }
            }
            if (_params.PlayMode == EPlayMode::OfflinePlayMode && !_active) {
                _initialized = false;
                co_return Fail("no usable built-in version of " + _packageName +
                               (error.empty() ? "" : ": " + error));
            }
            co_return Succeed();
        }
        case EPlayMode::EditorSimulateMode: {
            auto manifest = std::make_shared<PackageManifest>();
            manifest->PackageName = _packageName;
            manifest->PackageVersion = "Simulate";
            try {
                for (auto& file : ScanContentFolder(_params.SimulateContentRoot)) {
                    manifest->Assets.push_back({file.AssetPath, file.AssetType, {}});
                    _simulatedFiles[file.AssetPath] = file.File;
                }
            } catch (const std::exception& e) {
                co_return Fail(e.what());
            }
            _active = manifest;
            _initialized = true;
            co_return Succeed();
        }
    }
    co_return Fail("play mode not supported: " + std::to_string(static_cast<int>(_params.PlayMode)));
}

async::Task<VersionResult> ResourcePackage::UpdatePackageVersionAsync(bool appendTimeTicks,
                                                                      int timeoutSeconds) {
    return UpdatePackageVersionAsyncMs(appendTimeTicks, timeoutSeconds * 1000);
}

async::Task<VersionResult> ResourcePackage::UpdatePackageVersionAsyncMs(bool appendTimeTicks, int timeoutMs) {
    RequireInitialized("UpdatePackageVersion");
    const BusyScope busy(*this, "UpdatePackageVersion");
    VersionResult result;
    if (_params.PlayMode != EPlayMode::HostPlayMode) {
        result.Status = EOperationStatus::Succeed;
        result.PackageVersion = GetPackageVersion();
        co_return result;
    }
    std::string errors;
    const auto hosts = Hosts();
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        if (i > 0 && hosts[i] == hosts[0])
            break;
        std::string url = hosts[i] + "/" + VersionFileName(_packageName);
        if (appendTimeTicks)
            url += "?t=" + std::to_string(NowMs());
        auto fetched = co_await detail::FetchAsync(url, kMaxVersionBytes, timeoutMs, _params.Transfer.CaFile);
        if (fetched.Ok) {
            const std::string version = TrimVersion(fetched.Body);
            if (PackageManifest::IsSafeVersion(version)) {
                result.Status = EOperationStatus::Succeed;
                result.PackageVersion = version;
                co_return result;
            }
            fetched.Error = "not a version text";
        }
        errors += (errors.empty() ? "" : "; ") + hosts[i] + ": " + fetched.Error;
    }
    result.Status = EOperationStatus::Failed;
    result.Error = errors;
    co_return result;
}

async::Task<OperationResult> ResourcePackage::UpdatePackageManifestAsync(std::string version,
                                                                         int timeoutSeconds) {
    return UpdatePackageManifestAsyncMs(std::move(version), timeoutSeconds * 1000);
}

async::Task<OperationResult> ResourcePackage::UpdatePackageManifestAsyncMs(std::string version,
                                                                           int timeoutMs) {
    RequireInitialized("UpdatePackageManifest");
    const BusyScope busy(*this, "UpdatePackageManifest");
    if (_params.PlayMode != EPlayMode::HostPlayMode) {
        if (version == GetPackageVersion())
            co_return Succeed();
        co_return Fail("version " + version + " is not available in this play mode");
    }
    if (!PackageManifest::IsSafeVersion(version))
        co_return Fail("not a version: \"" + version + "\"");
    if (_active && _active->PackageVersion == version) {
        _pending.reset();
        co_return Succeed();
    }
    std::string error;
    const fs::path saved = CacheFolder() / "manifests" / (version + ".json");
    std::shared_ptr<const PackageManifest> manifest = LoadManifestFiles(saved, version, &error);
    std::string json, signature;
    if (!manifest) {
        std::string errors;
        const auto hosts = Hosts();
        for (std::size_t i = 0; i < hosts.size() && !manifest; ++i) {
            if (i > 0 && hosts[i] == hosts[0])
                break;
            const std::string url = hosts[i] + "/" + ManifestFileName(_packageName, version);
            // The manifest and its signature are fetched at once: one round trip, not two.
            auto bodyFetch = detail::FetchAsync(url, kMaxManifestBytes, timeoutMs, _params.Transfer.CaFile);
            auto sigFetch =
                detail::FetchAsync(url + ".sig", kSignatureBytes, timeoutMs, _params.Transfer.CaFile);
            auto body = co_await std::move(bodyFetch);
            auto sig = co_await std::move(sigFetch);
            if (!body.Ok || !sig.Ok) {
                errors += (errors.empty() ? "" : "; ") + hosts[i] + ": " + (body.Ok ? sig.Error : body.Error);
                continue;
            }
            error.clear();
            manifest = LoadVerified(body.Body, sig.Body, version, &error);
            if (!manifest)
                co_return Fail(error);  // a verified answer decides; a bad one is refused
            json = std::move(body.Body);
            signature = std::move(sig.Body);
        }
        if (!manifest)
            co_return Fail("manifest request failed: " + errors);
    }
    if (manifest->Expires && NowSeconds() > *manifest->Expires)
        co_return Fail("manifest of version " + version + " expired at " +
                       std::to_string(*manifest->Expires));
    const int64_t accepted = AcceptedSequence();
    if (manifest->Sequence < accepted) {
        co_return Fail("rollback refused: manifest sequence " + std::to_string(manifest->Sequence) +
                       " is lower than the accepted " + std::to_string(accepted));
    }
    if (!json.empty()) {
        if (!detail::WriteFileAtomic(saved.string() + ".sig", signature, &error) ||
            !detail::WriteFileAtomic(saved, json, &error))
            co_return Fail(error);
    }
    if (manifest->Sequence > accepted &&
        !detail::WriteFileAtomic(CacheFolder() / "sequence", std::to_string(manifest->Sequence), &error))
        co_return Fail(error);
    _pending = manifest;
    ActivateIfComplete(manifest);
    co_return Succeed();
}

std::optional<fs::path> ResourcePackage::LocateBundle(const BundleInfo& bundle) {
    std::error_code ec;
    if (_params.PlayMode == EPlayMode::HostPlayMode) {
        const fs::path cached = CacheFolder() / "files" / bundle.Sha256;
        const auto size = fs::file_size(cached, ec);
        if (!ec && static_cast<int64_t>(size) == bundle.Size)
            return cached;  // verified when moved in
        if (!_params.BuildinQueryServices ||
            !_params.BuildinQueryServices->QueryStreamingAssets(_packageName, bundle.FileName))
            return std::nullopt;
    }
    const fs::path builtin = BuildinFolder() / bundle.FileName;
    const auto it = _buildinVerified.find(bundle.Sha256);
    if (it != _buildinVerified.end())
        return it->second ? std::optional(builtin) : std::nullopt;
    const auto size = fs::file_size(builtin, ec);
    const bool ok =
        !ec && static_cast<int64_t>(size) == bundle.Size && Sha256::OfFile(builtin) == bundle.Sha256;
    _buildinVerified[bundle.Sha256] = ok;
    return ok ? std::optional(builtin) : std::nullopt;
}

bool ResourcePackage::ActivateIfComplete(const std::shared_ptr<const PackageManifest>& manifest,
                                         std::string* error) {
    for (const auto& bundle : manifest->Bundles) {
        if (!IsBundleAvailable(bundle)) {
            if (error != nullptr)
                *error = "version " + manifest->PackageVersion + " lacks the bundle " + bundle.FileName;
            return false;
        }
    }
    // Not written again when it names this version already: a start on a full disk keeps
    // the version it has.
    const fs::path activeFile = CacheFolder() / "active";
    const auto current = _params.PlayMode == EPlayMode::HostPlayMode
                             ? detail::ReadFileCapped(activeFile, kMaxVersionBytes)
                             : std::nullopt;
    if (_params.PlayMode == EPlayMode::HostPlayMode &&
        (!current || TrimVersion(*current) != manifest->PackageVersion)) {
        std::string why;
        if (!detail::WriteFileAtomic(activeFile, manifest->PackageVersion, &why)) {
            if (error != nullptr)
                *error = "cannot make version " + manifest->PackageVersion + " active: " + why;
            return false;
        }
    }
    if (!_active || _active->PackageVersion != manifest->PackageVersion)
        _bundles.clear();  // open ones stay alive in their handles
    _active = manifest;
    if (_pending == manifest)
        _pending.reset();
    return true;
}

std::shared_ptr<Downloader> ResourcePackage::CreateResourceDownloader(int downloadingMaxNumber,
                                                                      int failedTryAgain,
                                                                      int timeoutSeconds) {
    RequireInitialized("CreateResourceDownloader");
    const auto target = _pending ? _pending : _active;
    std::vector<DownloadItem> items;
    if (target && _params.PlayMode == EPlayMode::HostPlayMode) {
        std::set<std::string> seen;
        for (const auto& bundle : target->Bundles) {
            if (IsBundleAvailable(bundle) || !seen.insert(bundle.Sha256).second)
                continue;
            DownloadItem item;
            item.FileName = bundle.FileName;
            item.RemotePath = bundle.FileName;
            item.Size = bundle.Size;
            item.Sha256 = bundle.Sha256;
            item.FinalPath = CacheFolder() / "files" / bundle.Sha256;
            // Beside the final name: moving it in is a rename within one folder.
            item.TempPath = CacheFolder() / "files" / (bundle.Sha256 + ".part");
            items.push_back(std::move(item));
        }
    }
    DownloaderOptions options = _params.Transfer;
    options.MaxParallel = downloadingMaxNumber;
    options.FailedTryAgain = failedTryAgain;
    options.TimeoutSeconds = timeoutSeconds;
    auto downloader = std::make_shared<Downloader>(std::move(items), Hosts(), options);
    if (target && target != _active) {
        downloader->OnCompleted = [weak = weak_from_this(), target](bool ok) {
            std::string error;
            if (auto self = weak.lock(); self && ok)
                self->ActivateIfComplete(target, &error);
            return error;
        };
    }
    return downloader;
}

AssetInfo ResourcePackage::GetAssetInfo(const std::string& assetPath) const {
    if (_active) {
        if (const AssetInfo* info = _active->FindAsset(assetPath))
            return *info;
    }
    return {};
}

std::shared_ptr<ResourcePackage::OpenBundle> ResourcePackage::OpenBundleFor(const BundleInfo& bundle,
                                                                            std::string* error) {
    if (const auto it = _bundles.find(bundle.FileName); it != _bundles.end())
        return it->second;
    const auto path = LocateBundle(bundle);
    if (!path) {
        *error = "bundle " + bundle.FileName + " is not on the device";
        return nullptr;
    }
    uint64_t offset = 0;
    if (bundle.Encrypted) {
        if (!_params.DecryptionServices) {
            *error = "bundle " + bundle.FileName + " is encrypted and there is no decryption service";
            return nullptr;
        }
        offset = _params.DecryptionServices->LoadFromFileOffset({bundle.FileName, path->string()});
    }
    auto file = BundleFile::Open(*path, offset, error);
    if (!file)
        return nullptr;
    auto open = std::make_shared<OpenBundle>();
    open->file = std::move(file);
    _bundles.emplace(bundle.FileName, open);
    return open;
}

async::Task<std::shared_ptr<AssetHandle>> ResourcePackage::LoadAssetAsync(const std::string& assetPath) {
    RequireInitialized("LoadAsset");
    const AssetInfo* info = _active ? _active->FindAsset(assetPath) : nullptr;
    if (info == nullptr)
        co_return std::make_shared<Handle>(AssetInfo{}, "no asset " + assetPath + " in " + _packageName);
    std::string error;
    if (_params.PlayMode == EPlayMode::EditorSimulateMode) {
        const auto text = detail::ReadFileCapped(_simulatedFiles.at(assetPath), INT64_MAX);
        if (!text)
            co_return std::make_shared<Handle>(*info,
                                               "cannot read " + _simulatedFiles.at(assetPath).string());
        co_return std::make_shared<Handle>(*info, nullptr, std::vector<uint8_t>(text->begin(), text->end()));
    }
    const BundleInfo* bundle = _active->FindBundle(info->BundleName);
    auto open = OpenBundleFor(*bundle, &error);
    if (!open)
        co_return std::make_shared<Handle>(*info, error);
    EntryBytes entry = open->file->Read(assetPath);
    if (!entry.Bytes)
        co_return std::make_shared<Handle>(*info, entry.Error);
    co_return std::make_shared<Handle>(*info, std::move(open), std::move(*entry.Bytes));
}

void ResourcePackage::UnloadUnusedAssets() {
    std::erase_if(_bundles, [](const auto& entry) { return entry.second.use_count() == 1; });
}

std::size_t ResourcePackage::LoadedBundleCount() const {
    return _bundles.size();
}

std::size_t ResourcePackage::ClearUnusedCacheFiles() {
    RequireInitialized("ClearUnusedCacheFiles");
    if (_params.PlayMode != EPlayMode::HostPlayMode)
        return 0;
    std::set<std::string> hashes, versions;
    for (const auto& m : {_active, _pending}) {
        if (!m)
            continue;
        versions.insert(m->PackageVersion);
        for (const auto& b : m->Bundles)
            hashes.insert(b.Sha256);
    }
    std::size_t removed = 0;
    std::error_code ec;
    auto sweep = [&](const fs::path& folder, auto keep) {
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (keep(name))
                continue;
            std::error_code rm;
            if (fs::remove(it->path(), rm))
                ++removed;
        }
    };
    // "<sha256>", and "<sha256>.part" (with its ".etag") of a referenced bundle stay.
    sweep(CacheFolder() / "files",
          [&](const std::string& name) { return hashes.count(name.substr(0, 64)) > 0; });
    sweep(CacheFolder() / "manifests", [&](const std::string& name) {
        const auto dot = name.find(".json");
        return dot != std::string::npos && versions.count(name.substr(0, dot)) > 0;
    });
    return removed;
}

}  // namespace assetpkg
