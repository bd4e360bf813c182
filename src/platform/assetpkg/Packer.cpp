#include "platform/assetpkg/Packer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <optional>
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
    for (const std::string& text : detail::ReadPublishedManifests(out, package)) {
        const auto json = nlohmann::json::parse(text, nullptr, false);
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
    // Every listed code module and descriptor is in the package, each listed once.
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
}

// Moves a finished file into place: flushed to disk first, then renamed over `final`. The
// folder is flushed by the durable write of the version file that comes after (Write), so
// the version file never survives a crash without the files it names.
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

// Files made aside and not yet put in place, removed when the pack fails.
struct StagedFiles {
    std::vector<fs::path> paths;
    ~StagedFiles() {
        for (const auto& path : paths) {
            std::error_code ec;
            fs::remove(path, ec);
        }
    }
};

// A copy that appears whole or not at all.
void CopyAtomic(const fs::path& from, const fs::path& to) {
    const fs::path staged = to.string() + "." + std::to_string(::getpid()) + ".tmp";
    std::error_code ec;
    fs::remove(staged, ec);
    fs::copy_file(from, staged);  // a new file (O_EXCL): never through a link left there
    PutInPlace(staged, to);
}

}  // namespace

PackResult PackPackage(const PackOptions& o) {
    std::vector<ContentFile> files =
        o.ContentRoot.empty() ? std::vector<ContentFile>{} : ScanContentFolder(o.ContentRoot);
    ApplyBundleRules(files, o.BundleRules);
    files.insert(files.end(), o.ExtraFiles.begin(), o.ExtraFiles.end());
    Validate(o, files);
    std::map<std::string, std::vector<const ContentFile*>> groups;
    for (const auto& f : files)
        groups[f.Group].push_back(&f);

    // A version name is published once: clients that cached it never fetch it again, so
    // other content under the same name would split the players in two. The same
    // content again (the manifest but for its sequence) is accepted.
    const std::string manifestName = o.PackageName + "_" + o.Version + ".json";
    const std::string versionName = o.PackageName + ".version";
    std::optional<PackageManifest> existing;
    std::error_code ec;
    const bool published = fs::exists(o.OutputRoot / manifestName, ec);
    if (published) {
        try {
            existing = PackageManifest::Parse(
                detail::ReadFileCapped(o.OutputRoot / manifestName, 64 << 20).value_or(""));
        } catch (const ManifestError&) {
            // Unreadable: other content, as far as anyone can tell.
        }
    }

    // The bundles are made aside first; they are put in place (named by their hash, they
    // replace nothing and no client looks for them before a manifest names them) once
    // the manifest has passed its checks.
    fs::create_directories(o.OutputRoot);
    StagedFiles staged;
    PackResult result;
    PackageManifest& m = result.Manifest;
    m.CodeModules = o.CodeModules;
    m.MetadataDescriptors = o.MetadataDescriptors;
    m.PackageName = o.PackageName;
    m.PackageVersion = o.Version;
    m.Expires = o.Expires;
    const std::vector<uint8_t> prefix =
        o.Encrypt ? std::vector<uint8_t>(kEncryptedBundlePrefix.begin(), kEncryptedBundlePrefix.end())
                  : std::vector<uint8_t>{};
    std::vector<std::string> indexes;  // each bundle's chunk index, in bundle order
    for (const auto& [group, members] : groups) {
        std::vector<std::pair<std::string, fs::path>> entries;
        for (const ContentFile* f : members)
            entries.emplace_back(f->AssetPath, f->File);
        const fs::path file = o.OutputRoot / (group + ".bundle." + std::to_string(::getpid()) + ".tmp");
        staged.paths.push_back(file);
        WriteBundle(file, prefix, entries);
        const auto hash = Sha256::OfFile(file);
        if (!hash)
            throw std::runtime_error("cannot read " + file.string());
        BundleInfo bundle;
        bundle.FileName = group + "_" + hash->substr(0, 16) + ".bundle";
        bundle.Size = static_cast<int64_t>(fs::file_size(file));
        bundle.Sha256 = *hash;
        bundle.Encrypted = o.Encrypt;
        const auto index = delta::ChunkIndexOf(file, bundle.FileName);
        bundle.ChunkIndex = index.Info;
        indexes.push_back(index.Bytes);
        result.BundleFiles.push_back(o.OutputRoot / bundle.FileName);
        for (const ContentFile* f : members)
            m.Assets.push_back({f->AssetPath, f->AssetType, bundle.FileName});
        m.Bundles.push_back(std::move(bundle));
    }

    // Without a sequence given, an unchanged repack of the newest version keeps its
    // sequence (packing again changes nothing); anything else counts on from the highest.
    const int64_t next = NextSequence(o.OutputRoot, o.PackageName);
    m.Sequence = 0;
    bool sameContent = false;
    if (existing) {
        // Chunk indexes follow from the bundles' bytes (an older packer wrote none).
        PackageManifest old = *existing, mine = m;
        old.Sequence = 0;
        for (auto* manifest : {&old, &mine})
            for (auto& b : manifest->Bundles)
                b.ChunkIndex.reset();
        sameContent = old.ToJson() == mine.ToJson();
    }
    m.Sequence = o.Sequence                                      ? *o.Sequence
                 : sameContent && existing->Sequence == next - 1 ? existing->Sequence
                                                                 : next;
    if (published && !sameContent) {
        const std::string what = o.PackageName + " " + o.Version;
        if (!o.AllowOverwrite) {
            throw std::runtime_error(
                what +
                " is published already with other content (clients that cached it would keep the old "
                "bytes): pack a new version (or allow the overwrite, for development only)");
        }
        result.Warnings.push_back(what +
                                  " is replaced by other content; clients that cached it keep the old");
    }
    const std::string json = m.ToJson();
    // The manifest is read back as clients will read it before any of it is written.
    try {
        result.Manifest = PackageManifest::Parse(json);
    } catch (const ManifestError& e) {
        throw std::runtime_error(std::string("the manifest would not be accepted: ") + e.what());
    }
    for (std::size_t k = 0; k < result.BundleFiles.size(); ++k) {
        PutInPlace(staged.paths[k], result.BundleFiles[k]);
        Write(o.OutputRoot / result.Manifest.Bundles[k].ChunkIndex->FileName, indexes[k]);
    }

    const auto signature =
        Ed25519::Sign(o.PrivateKey, std::span(reinterpret_cast<const uint8_t*>(json.data()), json.size()));
    const std::string signatureBytes(reinterpret_cast<const char*>(signature.data()), signature.size());
    // The signature before the manifest: a client that finds the manifest finds its
    // signature; the version file last, so it never names a version not all there.
    Write(o.OutputRoot / (manifestName + ".sig"), signatureBytes);
    Write(o.OutputRoot / manifestName, json);
    Write(o.OutputRoot / versionName, o.Version);

    if (!o.BuildinRoot.empty()) {
        // The layout the client reads (BuildinFilesList.h); the version file last.
        const fs::path folder = o.BuildinRoot / kBuildinPackagesFolder / o.PackageName;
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
                                      ? o.BuildinRoot / kBuildinResourcesFolder /
                                            (std::string(kBuildinFilesListResource) + ".bytes")
                                      : o.BuildinListFile;
        if (listFile.has_parent_path())
            fs::create_directories(listFile.parent_path());
        Write(listFile, std::string_view(reinterpret_cast<const char*>(list.data()), list.size()));
        Write(folder / versionName, o.Version);
    }
    return result;
}

}  // namespace assetpkg
