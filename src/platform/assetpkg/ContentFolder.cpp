/*
 * Walks a folder tree and turns each regular file into an asset record: a path under the fixed
 * root, a type from the extension and a group from the first folder. A name that fails the path
 * check, or two files with the same asset path, stops the scan with an exception. The records are
 * sorted at the end because directory iteration has no defined order.
 */
#include "platform/assetpkg/ContentFolder.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "platform/assetpkg/PackageManifest.h"

namespace assetpkg {

// Expects the leading dot and compares in exact case; whatever matches nothing, an empty extension
// included, is "Text".
std::string AssetTypeOfExtension(const std::string& ext) {
    if (ext == ".template")
        return "ObjectTemplate";
    if (ext == ".scene")
        return "SceneDocument";
    if (ext == ".atlas")
        return "SpriteAtlas";
    if (ext == ".material")
        return "Material";
    if (ext == ".png" || ext == ".jpg" || ext == ".jpeg")
        return "Texture";
    return "Text";
}

std::vector<ContentFile> ScanContentFolder(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_directory(root, ec))
        throw std::runtime_error("content folder not found: " + root.string());
    std::vector<ContentFile> out;
    std::set<std::string> seen;
    for (fs::recursive_directory_iterator it(root, ec), end; it != end; it.increment(ec)) {
        if (ec)
            throw std::runtime_error("cannot read " + root.string() + ": " + ec.message());
        if (!it->is_regular_file())
            continue;
        const fs::path rel = fs::relative(it->path(), root);
        fs::path noExt = rel;
        // "UI/Login.png" becomes "UI/Login", while "Assembly/Core.bytes" stays whole. Only the
        // last extension goes: "a.b.png" becomes "a.b".
        if (rel.extension() != ".bytes")
            noExt.replace_extension();
        const std::string relPath = noExt.generic_string();
        if (!PackageManifest::IsSafeAssetPath(relPath))
            throw std::runtime_error("file name not usable as an asset path: " + rel.string());
        ContentFile file;
        file.AssetPath = kAssetRoot + relPath;
        file.AssetType = AssetTypeOfExtension(rel.extension().string());
        // "UI/Login.png" has two path components, so its group is "UI"; "Login.png" has one and
        // falls into "root".
        file.Group = std::distance(rel.begin(), rel.end()) > 1 ? rel.begin()->string() : "root";
        file.File = it->path();
        // Dropping extensions can make names collide: "Login.png" and "Login.scene" in one folder
        // both become "Login".
        if (!seen.insert(file.AssetPath).second)
            throw std::runtime_error("two files give the asset " + file.AssetPath);
        out.push_back(std::move(file));
    }
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.AssetPath < b.AssetPath; });
    return out;
}

}  // namespace assetpkg
