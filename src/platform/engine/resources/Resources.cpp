/*
 * Turns an extensionless path and a kind into a shared asset: it searches the root folders, then
 * reads and parses the file found. `Load` repeats the file search on each call, and the cache,
 * keyed by file and kind, only saves the reading and parsing. Loading one asset can call `Load`
 * for another, so the cache mutex must not be held meanwhile. Failed loads are not cached, so the
 * next call tries again.
 */
#include "platform/engine/resources/Resources.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>

#include "platform/base/DurableFile.h"
#include "platform/engine/app/Application.h"
#include "platform/engine/app/Debug.h"
#include "platform/engine/detail/JsonDocument.h"
#include "platform/engine/render/Material.h"
#include "platform/engine/resources/ObjectTemplate.h"
#include "platform/engine/resources/SceneDocument.h"
#include "platform/engine/resources/Sprite.h"
#include "platform/engine/resources/SpriteAtlas.h"
#include "platform/engine/resources/TextAsset.h"
#include "platform/engine/resources/Texture.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

struct Cache {
    std::mutex mutex;
    std::map<std::pair<fs::path, AssetKind>, std::shared_ptr<Asset>> assets;
};

// The function-local static is created on first use, and the language makes that initialization
// thread-safe.
Cache& GetCache() {
    static Cache cache;
    return cache;
}

// The kind a file holds by its extension; every file also reads as a text asset.
AssetKind FileKind(const fs::path& file) {
    // Only the last extension counts and case matters: "a.b.png" is a texture, "a.PNG" is text.
    const std::string ext = file.extension().string();
    if (ext == ".template")
        return AssetKind::ObjectTemplate;
    if (ext == ".scene")
        return AssetKind::SceneDocument;
    if (ext == ".atlas")
        return AssetKind::SpriteAtlas;
    if (ext == ".material")
        return AssetKind::Material;
    if (ext == ".png" || ext == ".jpg" || ext == ".jpeg")
        return AssetKind::Texture;
    return AssetKind::Text;
}

// No file has the kind Sprite by itself; image files serve both textures and sprites.
bool Serves(AssetKind fileKind, AssetKind wanted) {
    if (wanted == AssetKind::Sprite)
        return fileKind == AssetKind::Texture;
    return fileKind == wanted;
}

// Paths are relative and stay below the roots.
bool IsSafePath(std::string_view path) {
    // A leading slash would make `root / path` discard the root. Backslashes are refused because
    // they separate folders on some platforms.
    if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos)
        return false;
    for (const auto& part : fs::path(path)) {
        if (part == ".." || part == ".")
            return false;
    }
    return path.find('\0') == std::string_view::npos;
}

// Files named "<stem>.<extension>" in the path's folder, in name order.
std::vector<fs::path> Candidates(const fs::path& root, const fs::path& path) {
    std::vector<fs::path> out;
    const fs::path folder = root / path.parent_path();
    // The dot ends the stem: for "Config/Globalization" the prefix "Globalization." accepts
    // "Globalization.csv" but not "Globalization2.csv".
    const std::string prefix = path.filename().string() + ".";
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() > prefix.size() && name.starts_with(prefix) && it->is_regular_file(ec)) {
            out.push_back(it->path());
        }
    }
    // Directory iteration has no defined order; sorting makes the choice between "Icon.jpg" and
    // "Icon.png" repeatable, with "Icon.jpg" first.
    std::sort(out.begin(), out.end());
    return out;
}

// The file that serves `kind` at `path`: the first root that has one wins; a text asset
// prefers a plain file over a typed one of the same name.
std::optional<fs::path> Locate(std::string_view path, AssetKind kind) {
    if (!IsSafePath(path))
        return std::nullopt;
    for (const fs::path& root : Resources::Roots()) {
        const auto files = Candidates(root, fs::path(path));
        for (const auto& file : files) {
            if (Serves(FileKind(file), kind))
                return file;
        }
        // Reached when this root has only typed files of that name, such as "Panel.template"; it
        // is taken as text before later roots are tried.
        if (kind == AssetKind::Text && !files.empty())
            return files.front();
    }
    return std::nullopt;
}

std::string Stem(std::string_view path) {
    // `filename` rather than `stem`, as the path has no extension to strip: "Data/v1.2" keeps the
    // name "v1.2".
    return fs::path(path).filename().string();
}

std::optional<nlohmann::ordered_json> ReadJson(const fs::path& file) {
    auto text = platformbase::ReadWholeFile(file);
    if (!text)
        return std::nullopt;
    std::string error;
    auto json = detail::ParseDocument(*text, error);
    if (!json)
        Debug::LogError("Resources: not JSON: " + file.string() + ": " + error);
    return json;
}

std::shared_ptr<Asset> LoadFile(std::string_view path, const fs::path& file, AssetKind kind) {
    const std::string name = Stem(path);
    switch (kind) {
        case AssetKind::Text: {
            auto text = platformbase::ReadWholeFile(file);
            if (!text)
                return nullptr;
            return std::make_shared<TextAsset>(name, std::vector<uint8_t>(text->begin(), text->end()));
        }
        case AssetKind::Texture:
            return Texture::FromFile(name, file);
        case AssetKind::Sprite:
            // Going through `Load` puts the texture in the cache under its own key, so the sprite
            // shares it with direct users of the texture.
            return Sprite::OfTexture(Resources::Load<Texture>(path));
        case AssetKind::SpriteAtlas: {
            auto json = ReadJson(file);
            return json ? SpriteAtlas::Parse(name, *json, Resources::DefaultResolver()) : nullptr;
        }
        case AssetKind::Material: {
            auto json = ReadJson(file);
            return json ? Material::Parse(name, *json, Resources::DefaultResolver()) : nullptr;
        }
        case AssetKind::ObjectTemplate: {
            auto text = platformbase::ReadWholeFile(file);
            return text ? ObjectTemplate::Parse(name, *text) : nullptr;
        }
        case AssetKind::SceneDocument: {
            auto text = platformbase::ReadWholeFile(file);
            return text ? SceneDocument::Parse(name, *text) : nullptr;
        }
    }
    // Reached only by a value that is none of the enumerators.
    return nullptr;
}

}  // namespace

std::shared_ptr<Asset> Resources::Load(std::string_view path, AssetKind kind) {
    // The search comes before the cache, so a cached asset whose file has been removed is no
    // longer returned.
    const auto file = Locate(path, kind);
    if (!file)
        return nullptr;
    auto& cache = GetCache();
    const auto key = std::make_pair(*file, kind);
    {
        std::lock_guard lock(cache.mutex);
        if (const auto it = cache.assets.find(key); it != cache.assets.end())
            return it->second;
    }
    // Loaded without the lock: documents load the assets they name through here.
    auto asset = LoadFile(path, *file, kind);
    if (!asset)
        return nullptr;
    std::lock_guard lock(cache.mutex);
    // Two threads may both miss and load the same file. `try_emplace` keeps the first asset stored
    // and both callers get that one; the later copy is dropped.
    return cache.assets.try_emplace(key, std::move(asset)).first->second;
}

bool Resources::Exists(std::string_view path, AssetKind kind) {
    return Locate(path, kind).has_value();
}

std::size_t Resources::UnloadUnusedAssets() {
    auto& cache = GetCache();
    std::lock_guard lock(cache.mutex);
    std::size_t dropped = 0;
    // Repeat: freeing a sprite may leave its texture used by nobody but the cache.
    for (std::size_t pass = 1; pass > 0;) {
        // A count of 1 means only the cache holds the asset. With an unused sprite and its
        // texture, pass 1 drops the sprite, pass 2 the texture, pass 3 nothing, and the result is
        // 2. Destructors run here under the lock, so they must not call `Load`.
        pass = std::erase_if(cache.assets, [](const auto& entry) { return entry.second.use_count() == 1; });
        dropped += pass;
    }
    return dropped;
}

std::vector<fs::path> Resources::Roots() {
    std::vector<fs::path> roots{Application::ResourcesPath()};
    const fs::path engineRoot = Application::EngineResourcesPath();
    // When both settings name the same folder it is listed once, so a failed search does not scan
    // it twice.
    if (engineRoot != roots.front())
        roots.push_back(engineRoot);
    return roots;
}

AssetResolver Resources::DefaultResolver() {
    return [](std::string_view path, AssetKind kind) { return Load(path, kind); };
}

}  // namespace engine
