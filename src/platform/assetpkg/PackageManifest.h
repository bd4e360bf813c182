// The signed description of one package version: which bundle files it consists of (name,
// size, SHA-256, encrypted) and which assets live in which bundle. It travels as JSON with
// a detached Ed25519 signature over the exact JSON bytes, and it is the only thing that
// decides what may be loaded: a file is used only when its hash is listed in the verified
// manifest of the active version.
//
//   {"package":"DefaultPackage","version":"v3","sequence":3,"expires":1767225600,
//    "bundles":[{"name":"ui_5f0c1e2a9b3d7e41.bundle","size":1234,"sha256":"...","encrypted":true}],
//    "assets":[{"path":"Assets/GameRes/UI/Login","type":"ObjectTemplate","bundle":"ui_5f0c1e2a9b3d7e41.bundle"}]}
//
// `expires` (Unix seconds) is optional; `sequence` is a non-negative integer that only grows
// from one published version to the next. Names are never trusted as paths: a bundle name
// must be a plain file name (no separator, no dot segment, no control character); an asset
// path is a relative path of such segments. Anything else is a `ManifestError`.
//
// Thread safety: a value type; parse and serialize from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace assetpkg {

class ManifestError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct BundleInfo {
    std::string FileName;
    int64_t Size = 0;
    std::string Sha256;  // 64 lower-case hex digits
    bool Encrypted = false;
};

struct AssetInfo {
    std::string AssetPath;  // e.g. "Assets/GameRes/UI/Login"; empty for "no such asset"
    std::string AssetType;  // the content kind, e.g. "Text", "ObjectTemplate", "SceneDocument"
    std::string BundleName;
};

class PackageManifest {
public:
    std::string PackageName;
    std::string PackageVersion;
    int64_t Sequence = 0;
    std::optional<int64_t> Expires;
    std::vector<BundleInfo> Bundles;
    std::vector<AssetInfo> Assets;

    /// Parses and validates (types, names, hashes, every asset's bundle listed, no
    /// duplicate bundle or asset). Throws ManifestError with the reason.
    static PackageManifest Parse(std::string_view json);
    /// Compact JSON in the member order shown above.
    std::string ToJson() const;

    const BundleInfo* FindBundle(std::string_view fileName) const;
    const AssetInfo* FindAsset(std::string_view assetPath) const;

    /// A plain file name: 1..255 bytes, no '/', '\\', NUL or control characters, not "."
    /// or "..".
    static bool IsSafeFileName(std::string_view name);
    /// Segments joined by '/', each a safe file name.
    static bool IsSafeAssetPath(std::string_view path);
    /// A version text: 1..64 characters of [A-Za-z0-9._-], not "." or "..".
    static bool IsSafeVersion(std::string_view version);

private:
    void Index();
    std::unordered_map<std::string, std::size_t> _bundleIndex;
    std::unordered_map<std::string, std::size_t> _assetIndex;
};

}  // namespace assetpkg
