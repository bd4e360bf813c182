/*
 * Keeps a process-wide table of packages by name, plus a separate default package, in one
 * function-local static. Creating a package or touching the default goes through the accessor that
 * throws before `Initialize`; lookup by name and `Destroy` use the unchecked one. Nothing here
 * locks, so callers must stay on one thread.
 */
#include "platform/assetpkg/AssetSystem.h"

#include <map>
#include <stdexcept>

namespace assetpkg {
namespace {

struct Registry {
    bool initialized = false;
    std::map<std::string, std::shared_ptr<ResourcePackage>> packages;
    std::shared_ptr<ResourcePackage> defaultPackage;
};

Registry& Get() {
    static Registry registry;
    return registry;
}

Registry& Initialized() {
    auto& r = Get();
    if (!r.initialized)
        throw std::logic_error("AssetSystem is not initialized");
    return r;
}

}  // namespace

void AssetSystem::Initialize() {
    Get().initialized = true;
}
bool AssetSystem::IsInitialized() {
    return Get().initialized;
}

// Callers that still hold a package keep it alive, since ownership is shared.
void AssetSystem::Destroy() {
    auto& r = Get();
    r.packages.clear();
    r.defaultPackage.reset();
    r.initialized = false;
}

std::shared_ptr<ResourcePackage> AssetSystem::CreatePackage(const std::string& packageName) {
    auto& r = Initialized();
    // Checked first because `emplace` would silently keep the old entry, and the caller would get
    // a package the registry does not hold.
    if (r.packages.count(packageName) > 0)
        throw std::logic_error("Package " + packageName + " already existed");
    auto package = std::make_shared<ResourcePackage>(packageName);
    r.packages.emplace(packageName, package);
    return package;
}

// Before `Initialize` and after `Destroy` the map is empty, so the result is null rather than an
// exception.
std::shared_ptr<ResourcePackage> AssetSystem::TryGetPackage(const std::string& packageName) {
    auto& r = Get();
    const auto it = r.packages.find(packageName);
    return it == r.packages.end() ? nullptr : it->second;
}

std::shared_ptr<ResourcePackage> AssetSystem::GetDefaultPackage() {
    return Initialized().defaultPackage;
}

void AssetSystem::SetDefaultPackage(std::shared_ptr<ResourcePackage> package) {
    Initialized().defaultPackage = std::move(package);
}

}  // namespace assetpkg
