// A content source folder as assets: every regular file below the root becomes the asset
// "Assets/GameRes/" + its relative path without extension, of the kind its extension
// names (".template" ObjectTemplate, ".scene" SceneDocument, ".atlas" SpriteAtlas,
// ".material" Material, ".png"/".jpg"/".jpeg" Texture, anything else Text). A ".bytes"
// file keeps its extension in its asset path (code assets are addressed as
// "Assembly/<name>.bytes"). Files are grouped into bundles by their first folder (files at
// the root form the group "root"). The packer and the editor simulation read folders the
// same way through this.
//
// Thread affinity: free functions without state.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace assetpkg {

inline constexpr const char* kAssetRoot = "Assets/GameRes/";

/// One file of a content folder, as the asset it becomes.
struct ContentFile {
    std::string AssetPath;       ///< "Assets/GameRes/" + the relative path (see above).
    std::string AssetType;       ///< The engine kind its extension names: "Texture", "Text", ...
    std::string Group;           ///< Its first folder, or "root"; one bundle per group.
    std::filesystem::path File;  ///< Where the file is on disk.
};

/// In asset path order. Throws std::runtime_error for an unreadable folder, two files that
/// give the same asset path, or a name that is not a safe path segment.
std::vector<ContentFile> ScanContentFolder(const std::filesystem::path& root);
std::string AssetTypeOfExtension(const std::string& extension);

}  // namespace assetpkg
