#include "platform/assetpkg/PackageManifest.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace assetpkg {
namespace {

using Json = nlohmann::ordered_json;

[[noreturn]] void Bad(const std::string& why) {
    throw ManifestError("bad manifest: " + why);
}

const Json& Member(const Json& object, const char* name) {
    const auto it = object.find(name);
    if (it == object.end())
        Bad(std::string("missing \"") + name + "\"");
    return *it;
}

std::string String(const Json& object, const char* name) {
    const Json& value = Member(object, name);
    if (!value.is_string())
        Bad(std::string("\"") + name + "\" is not a string");
    return value.get<std::string>();
}

int64_t Integer(const Json& value, const char* name) {
    if (!value.is_number_integer())
        Bad(std::string("\"") + name + "\" is not an integer");
    if (value.is_number_unsigned() && value.get<uint64_t>() > uint64_t(INT64_MAX))
        Bad(std::string(name) + " too large");
    const int64_t n = value.get<int64_t>();
    if (n < 0)
        Bad(std::string("\"") + name + "\" is negative");
    return n;
}

bool IsHexDigest(const std::string& s) {
    if (s.size() != 64)
        return false;
    for (char c : s) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

}  // namespace

bool PackageManifest::IsSafeFileName(std::string_view name) {
    if (name.empty() || name.size() > 255 || name == "." || name == "..")
        return false;
    for (unsigned char c : name) {
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f)
            return false;
    }
    return true;
}

bool PackageManifest::IsSafeAssetPath(std::string_view path) {
    if (path.empty() || path.size() > 1024)
        return false;
    while (true) {
        const auto slash = path.find('/');
        if (!IsSafeFileName(path.substr(0, slash)))
            return false;
        if (slash == std::string_view::npos)
            return true;
        path.remove_prefix(slash + 1);
    }
}

bool PackageManifest::IsSafeVersion(std::string_view version) {
    if (version.empty() || version.size() > 64 || version == "." || version == "..")
        return false;
    for (char c : version) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-'))
            return false;
    }
    return true;
}

namespace {

// An optional list of distinct safe file names (the code lists).
std::vector<std::string> NameList(const Json& json, const char* key) {
    std::vector<std::string> names;
    const auto it = json.find(key);
    if (it == json.end())
        return names;
    if (!it->is_array())
        Bad(std::string("\"") + key + "\" is not an array");
    for (const Json& name : *it) {
        if (!name.is_string() || !PackageManifest::IsSafeFileName(name.get<std::string>()))
            Bad(std::string("a name in \"") + key + "\"");
        if (std::find(names.begin(), names.end(), name.get<std::string>()) != names.end())
            Bad(std::string("\"") + key + "\" names " + name.get<std::string>() + " twice");
        names.push_back(name.get<std::string>());
    }
    return names;
}

}  // namespace

PackageManifest PackageManifest::Parse(std::string_view text) {
    const Json json = Json::parse(text, nullptr, false);
    if (json.is_discarded())
        Bad("not JSON");
    if (!json.is_object())
        Bad("not an object");
    PackageManifest m;
    m.PackageName = String(json, "package");
    m.PackageVersion = String(json, "version");
    if (!IsSafeFileName(m.PackageName))
        Bad("package name");
    if (!IsSafeVersion(m.PackageVersion))
        Bad("version \"" + m.PackageVersion + "\"");
    m.Sequence = Integer(Member(json, "sequence"), "sequence");
    if (const auto it = json.find("expires"); it != json.end() && !it->is_null())
        m.Expires = Integer(*it, "expires");
    const Json& bundles = Member(json, "bundles");
    const Json& assets = Member(json, "assets");
    if (!bundles.is_array() || !assets.is_array())
        Bad("\"bundles\" and \"assets\" must be arrays");
    for (const Json& b : bundles) {
        if (!b.is_object())
            Bad("bundle is not an object");
        BundleInfo info;
        info.FileName = String(b, "name");
        info.Size = Integer(Member(b, "size"), "size");
        info.Sha256 = String(b, "sha256");
        const Json& encrypted = Member(b, "encrypted");
        if (!encrypted.is_boolean())
            Bad("\"encrypted\" is not a boolean");
        info.Encrypted = encrypted.get<bool>();
        if (!IsSafeFileName(info.FileName))
            Bad("bundle name \"" + info.FileName + "\"");
        if (!IsHexDigest(info.Sha256))
            Bad("sha256 of " + info.FileName);
        if (const auto it = b.find("chunkIndex"); it != b.end()) {
            if (!it->is_object())
                Bad("chunkIndex of " + info.FileName);
            ChunkIndexInfo index{String(*it, "file"), String(*it, "sha256"),
                                 Integer(Member(*it, "size"), "size")};
            if (!IsSafeFileName(index.FileName) || !IsHexDigest(index.Sha256) || index.Size < 0)
                Bad("chunkIndex of " + info.FileName);
            info.ChunkIndex = std::move(index);
        }
        m.Bundles.push_back(std::move(info));
    }
    for (const Json& a : assets) {
        if (!a.is_object())
            Bad("asset is not an object");
        AssetInfo info;
        info.AssetPath = String(a, "path");
        info.AssetType = String(a, "type");
        info.BundleName = String(a, "bundle");
        if (!IsSafeAssetPath(info.AssetPath))
            Bad("asset path \"" + info.AssetPath + "\"");
        if (info.AssetType.empty())
            Bad("asset type of " + info.AssetPath);
        m.Assets.push_back(std::move(info));
    }
    m.CodeModules = NameList(json, "codeModules");
    m.MetadataDescriptors = NameList(json, "metadataDescriptors");
    m.Index();
    for (const auto& a : m.Assets) {
        if (m.FindBundle(a.BundleName) == nullptr)
            Bad("asset " + a.AssetPath + " names an unlisted bundle");
    }
    return m;
}

void PackageManifest::Index() {
    _bundleIndex.clear();
    _assetIndex.clear();
    for (std::size_t i = 0; i < Bundles.size(); ++i) {
        if (!_bundleIndex.emplace(Bundles[i].FileName, i).second)
            Bad("duplicate bundle " + Bundles[i].FileName);
    }
    for (std::size_t i = 0; i < Assets.size(); ++i) {
        if (!_assetIndex.emplace(Assets[i].AssetPath, i).second)
            Bad("duplicate asset " + Assets[i].AssetPath);
    }
}

std::string PackageManifest::ToJson() const {
    Json json = Json::object();
    json["package"] = PackageName;
    json["version"] = PackageVersion;
    json["sequence"] = Sequence;
    if (Expires)
        json["expires"] = *Expires;
    json["bundles"] = Json::array();
    for (const auto& b : Bundles) {
        Json bundle = {
            {"name", b.FileName}, {"size", b.Size}, {"sha256", b.Sha256}, {"encrypted", b.Encrypted}};
        if (b.ChunkIndex)
            bundle["chunkIndex"] = {{"file", b.ChunkIndex->FileName},
                                    {"sha256", b.ChunkIndex->Sha256},
                                    {"size", b.ChunkIndex->Size}};
        json["bundles"].push_back(std::move(bundle));
    }
    json["assets"] = Json::array();
    for (const auto& a : Assets) {
        json["assets"].push_back({{"path", a.AssetPath}, {"type", a.AssetType}, {"bundle", a.BundleName}});
    }
    if (!CodeModules.empty())
        json["codeModules"] = CodeModules;
    if (!MetadataDescriptors.empty())
        json["metadataDescriptors"] = MetadataDescriptors;
    return json.dump();
}

const BundleInfo* PackageManifest::FindBundle(std::string_view fileName) const {
    if (_bundleIndex.empty() && !Bundles.empty())
        const_cast<PackageManifest*>(this)->Index();
    const auto it = _bundleIndex.find(std::string(fileName));
    return it == _bundleIndex.end() ? nullptr : &Bundles[it->second];
}

const AssetInfo* PackageManifest::FindAsset(std::string_view assetPath) const {
    if (_assetIndex.empty() && !Assets.empty())
        const_cast<PackageManifest*>(this)->Index();
    const auto it = _assetIndex.find(std::string(assetPath));
    return it == _assetIndex.end() ? nullptr : &Assets[it->second];
}

}  // namespace assetpkg
