#include "platform/assetpkg/Packer.h"

#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "platform/assetpkg/BuildinFilesList.h"
#include "platform/assetpkg/BundleFile.h"
#include "platform/assetpkg/Crypto.h"
#include "platform/assetpkg/detail/Files.h"

namespace assetpkg {
namespace {

namespace fs = std::filesystem;

void Write(const fs::path& file, std::string_view bytes) {
    std::string error;
    if (!detail::WriteFileAtomic(file, bytes, &error))
        throw std::runtime_error(error);
}

int64_t NextSequence(const fs::path& out, const std::string& package) {
    int64_t highest = 0;
    std::error_code ec;
    const std::string prefix = package + "_";
    for (fs::directory_iterator it(out, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(prefix) || !name.ends_with(".json"))
            continue;
        const auto text = detail::ReadFileCapped(it->path(), 16 << 20);
        if (!text)
            continue;
        const auto json = nlohmann::json::parse(*text, nullptr, false);
        if (json.is_object() && json.contains("sequence") && json["sequence"].is_number_integer())
            highest = std::max(highest, json["sequence"].get<int64_t>());
    }
    return highest + 1;
}

// Every check that can refuse the package, before anything is written.
void Validate(const PackOptions& o, const std::vector<ContentFile>& files) {
    if (!PackageManifest::IsSafeFileName(o.PackageName))
        throw std::runtime_error("bad package name: \"" + o.PackageName + "\"");
    if (!PackageManifest::IsSafeVersion(o.Version))
        throw std::runtime_error("bad version: \"" + o.Version + "\"");
    if (o.Sequence && *o.Sequence < 0)
        throw std::runtime_error("bad sequence: " + std::to_string(*o.Sequence));
    std::map<std::string, int> seen;
    for (const auto& f : files) {
        if (!PackageManifest::IsSafeAssetPath(f.AssetPath))
            throw std::runtime_error("bad asset path: \"" + f.AssetPath + "\"");
        if (!PackageManifest::IsSafeFileName(f.Group))
            throw std::runtime_error("bad group name: \"" + f.Group + "\"");
        if (++seen[f.AssetPath] > 1)
            throw std::runtime_error("two files give the asset " + f.AssetPath);
        std::error_code ec;
        if (!fs::is_regular_file(f.File, ec))
            throw std::runtime_error("not a readable file: " + f.File.string());
    }
}

// Moves a finished file into place: flushed to disk first, then renamed over `final`.
void PutInPlace(const fs::path& staged, const fs::path& final) {
    const int fd = ::open(staged.c_str(), O_RDONLY | O_CLOEXEC);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    std::error_code ec;
    if (!synced) {
        fs::remove(staged, ec);
        throw std::runtime_error("cannot write " + staged.string());
    }
    fs::rename(staged, final, ec);
    if (ec) {
        fs::remove(staged, ec);
        throw std::runtime_error("cannot put " + final.string() + " in place: " + ec.message());
    }
}

// A copy that appears whole or not at all.
void CopyAtomic(const fs::path& from, const fs::path& to) {
    const fs::path staged = to.string() + "." + std::to_string(::getpid()) + ".tmp";
    fs::copy_file(from, staged, fs::copy_options::overwrite_existing);
    PutInPlace(staged, to);
}

}  // namespace

PackResult PackPackage(const PackOptions& o) {
    std::vector<ContentFile> files =
        o.ContentRoot.empty() ? std::vector<ContentFile>{} : ScanContentFolder(o.ContentRoot);
    files.insert(files.end(), o.ExtraFiles.begin(), o.ExtraFiles.end());
    Validate(o, files);
    std::map<std::string, std::vector<const ContentFile*>> groups;
    for (const auto& f : files)
        groups[f.Group].push_back(&f);

    // Bundles first: named by their hash, they replace nothing and no client looks for
    // them before a manifest names them.
    fs::create_directories(o.OutputRoot);
    PackResult result;
    PackageManifest& m = result.Manifest;
    m.PackageName = o.PackageName;
    m.PackageVersion = o.Version;
    m.Sequence = o.Sequence ? *o.Sequence : NextSequence(o.OutputRoot, o.PackageName);
    m.Expires = o.Expires;
    const std::vector<uint8_t> prefix =
        o.Encrypt ? std::vector<uint8_t>(kEncryptedBundlePrefix.begin(), kEncryptedBundlePrefix.end())
                  : std::vector<uint8_t>{};
    for (const auto& [group, members] : groups) {
        std::vector<std::pair<std::string, fs::path>> entries;
        for (const ContentFile* f : members)
            entries.emplace_back(f->AssetPath, f->File);
        const fs::path staged = o.OutputRoot / (group + ".bundle." + std::to_string(::getpid()) + ".tmp");
        WriteBundle(staged, prefix, entries);
        const auto hash = Sha256::OfFile(staged);
        if (!hash)
            throw std::runtime_error("cannot read " + staged.string());
        BundleInfo bundle;
        bundle.FileName = group + "_" + hash->substr(0, 16) + ".bundle";
        bundle.Size = static_cast<int64_t>(fs::file_size(staged));
        bundle.Sha256 = *hash;
        bundle.Encrypted = o.Encrypt;
        const fs::path final = o.OutputRoot / bundle.FileName;
        PutInPlace(staged, final);
        result.BundleFiles.push_back(final);
        for (const ContentFile* f : members)
            m.Assets.push_back({f->AssetPath, f->AssetType, bundle.FileName});
        m.Bundles.push_back(std::move(bundle));
    }

    // The manifest is read back as clients will read it before any of it is written.
    const std::string json = m.ToJson();
    try {
        result.Manifest = PackageManifest::Parse(json);
    } catch (const ManifestError& e) {
        throw std::runtime_error(std::string("the manifest would not be accepted: ") + e.what());
    }
    const auto signature =
        Ed25519::Sign(o.PrivateKey, std::span(reinterpret_cast<const uint8_t*>(json.data()), json.size()));
    const std::string signatureBytes(reinterpret_cast<const char*>(signature.data()), signature.size());
    const std::string manifestName = o.PackageName + "_" + o.Version + ".json";
    const std::string versionName = o.PackageName + ".version";
    // The signature before the manifest: a client that finds the manifest finds its
    // signature; the version file last, so it never names a version not all there.
    Write(o.OutputRoot / (manifestName + ".sig"), signatureBytes);
    Write(o.OutputRoot / manifestName, json);
    Write(o.OutputRoot / versionName, o.Version);

    if (!o.BuildinRoot.empty()) {
        const fs::path folder = o.BuildinRoot / o.PackageName;
        fs::create_directories(folder);
        std::vector<std::string> names;
        for (const auto& b : result.Manifest.Bundles) {
            CopyAtomic(o.OutputRoot / b.FileName, folder / b.FileName);
            names.push_back(b.FileName);
        }
        Write(folder / (manifestName + ".sig"), signatureBytes);
        Write(folder / manifestName, json);
        const auto list = WriteBuildinFilesList(names);
        const fs::path listFile = o.BuildinListFile.empty()
                                      ? o.BuildinRoot / "BundleBuildinFilesManifest.bytes"
                                      : o.BuildinListFile;
        if (listFile.has_parent_path())
            fs::create_directories(listFile.parent_path());
        Write(listFile, std::string_view(reinterpret_cast<const char*>(list.data()), list.size()));
        Write(folder / versionName, o.Version);
    }
    return result;
}

std::vector<uint8_t> SignModule(std::span<const uint8_t, 32> privateKey, std::span<const uint8_t> plain) {
    std::vector<uint8_t> out(plain.begin(), plain.end());
    const auto signature = Ed25519::Sign(privateKey, plain);
    out.insert(out.end(), signature.begin(), signature.end());
    return out;
}

}  // namespace assetpkg
