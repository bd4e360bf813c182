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
// A bundle may add "chunkIndex":{"file":"<bundle>.chunks","sha256":"...","size":n}, the
// chunk index a client uses for a delta update (clients without delta updates ignore it).
// `expires` (Unix seconds) is optional; `sequence` is a non-negative integer that only grows
// from one published version to the next. Names are never trusted as paths: a bundle name
// must be a plain file name (no separator, no dot segment, no control character); an asset
// path is a relative path of such segments. Anything else is a `ManifestError`.
//
// Thread affinity: a value type; parse and serialize from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace assetpkg {

/// A manifest that does not parse or breaks a rule; what() gives the reason.
class ManifestError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The chunk index published beside a bundle (delta updates; JSON "chunkIndex":
/// {"file","sha256","size"}, left out when the bundle has none).
struct ChunkIndexInfo {
    std::string FileName;  ///< A plain file name on the server, e.g. "<bundle>.chunks".
    std::string Sha256;    ///< 64 lower-case hex digits.
    int64_t Size = 0;      ///< Bytes.
};

/// One bundle file of a version.
struct BundleInfo {
    std::string FileName;    ///< A plain file name (IsSafeFileName), unique in the manifest.
    int64_t Size = 0;        ///< Bytes.
    std::string Sha256;      ///< 64 lower-case hex digits.
    bool Encrypted = false;  ///< Whether it starts with a prefix the decryption service measures.
    std::optional<ChunkIndexInfo> ChunkIndex;  ///< Its chunk index; none: no delta update.
};

/// One asset of a version and the bundle that holds it.
struct AssetInfo {
    std::string AssetPath;   ///< E.g. "Assets/GameRes/UI/Login"; empty for "no such asset".
    std::string AssetType;   ///< The content kind, e.g. "Text", "ObjectTemplate", "SceneDocument".
    std::string BundleName;  ///< The FileName of a bundle listed in the same manifest.
};

class PackageManifest {
public:
    std::string PackageName;          ///< The package the version belongs to.
    std::string PackageVersion;       ///< The version text (IsSafeVersion).
    int64_t Sequence = 0;             ///< Grows from one published version to the next; >= 0.
    std::optional<int64_t> Expires;   ///< Unix seconds after which it is refused; none: never.
    std::vector<BundleInfo> Bundles;  ///< The version's bundle files.
    std::vector<AssetInfo> Assets;    ///< The version's assets, each in a listed bundle.
    /// The hot-update code modules the version's launch loads, in load order (asset file
    /// names such as "Hotfix.dll": safe file names, each once; JSON "codeModules", left
    /// out when empty). Empty: the content names none and the launcher's own list applies.
    std::vector<std::string> CodeModules;
    /// The supplementary metadata descriptors that go with CodeModules, in order (same
    /// rules; JSON "metadataDescriptors").
    std::vector<std::string> MetadataDescriptors;

    /// Parses and validates (types, names, hashes, every asset's bundle listed, no
    /// duplicate bundle or asset). Throws ManifestError with the reason.
    static PackageManifest Parse(std::string_view json);
    /// Compact JSON in the member order shown above: the canonical form manifests are
    /// signed in (what `zelk-pack` writes).
    std::string ToJson() const;

    /// A compact binary form of this manifest, kept beside the saved JSON so that a start
    /// need not parse the JSON again.
    std::string ToIndex() const;
    /// The manifest an index holds, only when the index is exactly `json` (the signed
    /// text, already verified by the caller): its canonical JSON must equal `json` byte for
    /// byte. Nullopt for a damaged, stale or altered index, or a `json` that is not in the
    /// canonical form: the caller then parses `json`. `onBundles`, when given, is called once
    /// (on another thread for a large index) with the bundles as read, before they are
    /// compared: for work that only looks at the files they name, whose result the caller
    /// believes only when a manifest is returned. It must not throw.
    static std::optional<PackageManifest> FromIndex(
        std::string_view index, std::string_view json,
        const std::function<void(const std::vector<BundleInfo>&)>& onBundles = {});

    /// The bundle named `fileName`, or null. Look-ups use an index that Parse builds (a
    /// manifest filled by hand gets it at its first look-up, which throws ManifestError for
    /// a duplicate name); change Bundles or Assets afterwards and look-ups go stale.
    const BundleInfo* FindBundle(std::string_view fileName) const;
    /// The asset at `assetPath` (exact, case-sensitive), or null; indexed as FindBundle.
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
    std::vector<std::size_t> _bundleIndex;  // positions in Bundles, by FileName
    std::vector<std::size_t> _assetIndex;   // positions in Assets, by AssetPath
};

}  // namespace assetpkg
