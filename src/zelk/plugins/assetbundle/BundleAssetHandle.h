// An asset loaded through the BundleResourceLoader: the engine asset made from the bundle
// entry, and the package's load handle, whose release lets the package close the bundle.
//
// Thread affinity: main thread only.
#pragma once

#include <memory>

#include "platform/assetpkg/ResourcePackage.h"
#include "zelk/client/resource/IAssetHandle.h"

namespace zelk::client::plugins::assetbundle {

class BundleAssetHandle : public resource::IAssetHandle<engine::Asset> {
public:
    /// Takes the package's load handle (may be null: nothing to release) and the asset made
    /// from it (null when the load failed).
    BundleAssetHandle(std::shared_ptr<assetpkg::AssetHandle> handle, std::shared_ptr<engine::Asset> asset)
        : _handle(std::move(handle)), _asset(std::move(asset)) {}

    /// Null when the load failed or the asset is of another kind than asked for.
    std::shared_ptr<engine::Asset> Asset() const override { return _asset; }
    /// Releases the package's load handle (idempotent).
    void Release() override {
        if (_handle)
            _handle->Release();
    }

private:
    std::shared_ptr<assetpkg::AssetHandle> _handle;
    std::shared_ptr<engine::Asset> _asset;
};

}  // namespace zelk::client::plugins::assetbundle
