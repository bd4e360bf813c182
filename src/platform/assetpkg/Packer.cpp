#include "platform/assetpkg/Packer.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "platform/assetpkg/BuildinFilesList.h"
#include "platform/assetpkg/BundleFile.h"
#include "platform/assetpkg/Crypto.h"
#include "platform/assetpkg/delta/PublishIndex.h"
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

}  // namespace

PackResult PackPackage(const PackOptions& o) {
    if (!PackageManifest::IsSafeFileName(o.PackageName))
        throw std::runtime_error("bad package name: " + o.PackageName);
    if (!PackageManifest::IsSafeVersion(o.Version))
        throw std::runtime_error("bad version: \"" + o.Version + "\"");
    fs::create_directories(o.OutputRoot);

    std::vector<ContentFile> files =
        o.ContentRoot.empty() ? std::vector<ContentFile>{} : ScanContentFolder(o.ContentRoot);
    files.insert(files.end(), o.ExtraFiles.begin(), o.ExtraFiles.end());
    std::map<std::string, std::vector<const ContentFile*>> groups;
    std::map<std::string, int> seen;
    for (const auto& f : files) {
        if (++seen[f.AssetPath] > 1)
            throw std::runtime_error("two files give the asset " + f.AssetPath);
        groups[f.Group].push_back(&f);
    }

    // Every listed code module and descriptor is in the package, before anything is written.
    for (const auto* list : {&o.CodeModules, &o.MetadataDescriptors}) {
        for (const std::string& name : *list) {
            if (std::count(list->begin(), list->end(), name) > 1)
                throw std::runtime_error("the code list names " + name + " twice");
            const std::string asset = std::string(kAssetRoot) + "Assembly/" + name + ".bytes";
            if (!PackageManifest::IsSafeFileName(name) || seen.count(asset) == 0)
                throw std::runtime_error("the code list names " + name + ", but the package has no asset " +
                                         asset);
        }
    }

    PackResult result;
    PackageManifest& m = result.Manifest;
    m.CodeModules = o.CodeModules;
    m.MetadataDescriptors = o.MetadataDescriptors;
    m.PackageName = o.PackageName;
    m.PackageVersion = o.Version;
    m.Sequence = o.Sequence ? *o.Sequence : NextSequence(o.OutputRoot, o.PackageName);
    m.Expires = o.Expires;
    const std::vector<uint8_t> prefix =
        o.Encrypt ? std::vector<uint8_t>(kEncryptedBundlePrefix.begin(), kEncryptedBundlePrefix.end())
                  : std::vector<uint8_t>{};
    for (const auto& [group, members] : groups) {
        if (!PackageManifest::IsSafeFileName(group))
            throw std::runtime_error("bad group name: " + group);
        std::vector<std::pair<std::string, fs::path>> entries;
        for (const ContentFile* f : members)
            entries.emplace_back(f->AssetPath, f->File);
        const fs::path staged = o.OutputRoot / (group + ".bundle.tmp");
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
        fs::rename(staged, final);
        bundle.ChunkIndex = delta::WriteChunkIndexBeside(final);
        result.BundleFiles.push_back(final);
        for (const ContentFile* f : members)
            m.Assets.push_back({f->AssetPath, f->AssetType, bundle.FileName});
        m.Bundles.push_back(std::move(bundle));
    }

    const std::string json = m.ToJson();
    const auto signature =
        Ed25519::Sign(o.PrivateKey, std::span(reinterpret_cast<const uint8_t*>(json.data()), json.size()));
    const std::string manifestName = o.PackageName + "_" + o.Version + ".json";
    const std::string versionName = o.PackageName + ".version";
    Write(o.OutputRoot / manifestName, json);
    Write(o.OutputRoot / (manifestName + ".sig"),
          std::string_view(reinterpret_cast<const char*>(signature.data()), signature.size()));
    Write(o.OutputRoot / versionName, o.Version);
    result.Manifest = PackageManifest::Parse(json);  // what clients will read

    if (!o.BuildinRoot.empty()) {
        const fs::path folder = o.BuildinRoot / o.PackageName;
        fs::create_directories(folder);
        std::vector<std::string> names;
        for (const auto& b : result.Manifest.Bundles) {
            fs::copy_file(o.OutputRoot / b.FileName, folder / b.FileName,
                          fs::copy_options::overwrite_existing);
            names.push_back(b.FileName);
        }
        for (const auto& name : {manifestName, manifestName + ".sig", versionName})
            fs::copy_file(o.OutputRoot / name, folder / name, fs::copy_options::overwrite_existing);
        const auto list = WriteBuildinFilesList(names);
        const fs::path listFile = o.BuildinListFile.empty()
                                      ? o.BuildinRoot / "BundleBuildinFilesManifest.bytes"
                                      : o.BuildinListFile;
        if (listFile.has_parent_path())
            fs::create_directories(listFile.parent_path());
        Write(listFile, std::string_view(reinterpret_cast<const char*>(list.data()), list.size()));
    }
    return result;
}

}  // namespace assetpkg
