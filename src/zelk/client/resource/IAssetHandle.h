// A loaded asset and the loader's claim on it: the caller owns the handle and calls
// `Release()` once it no longer needs the load (a bundle loader may then unload it).
//
// Thread affinity: main thread only.
#pragma once

#include <memory>

#include "platform/engine/resources/Asset.h"

namespace zelk::client::resource {

template <class T>
class IAssetHandle {
public:
    virtual ~IAssetHandle() = default;
    /// The loaded asset, or null when nothing was found (or it is not a T).
    virtual std::shared_ptr<T> Asset() const = 0;
    /// Gives the load back to the loader; call it once, when the asset is no longer needed. The asset
    /// pointers already taken stay valid (they share ownership).
    virtual void Release() = 0;
};

/// What loaders hand out: a handle of any asset kind.
using AnyAssetHandle = std::shared_ptr<IAssetHandle<engine::Asset>>;

/// A typed view of an untyped handle: the asset when it is of kind `T::StaticKind`, else
/// null; `Release` goes to the loader's handle.
template <class T>
class TypedAssetHandle : public IAssetHandle<T> {
public:
    /// A typed view of `inner` (which may be null: the view then has no asset).
    explicit TypedAssetHandle(AnyAssetHandle inner) : _inner(std::move(inner)) {}
    std::shared_ptr<T> Asset() const override {
        std::shared_ptr<engine::Asset> asset = _inner ? _inner->Asset() : nullptr;
        if (!asset || asset->Kind() != T::StaticKind)
            return nullptr;
        return std::static_pointer_cast<T>(asset);
    }
    /// Releases the loader's handle; nothing for a null one.
    void Release() override {
        if (_inner)
            _inner->Release();
    }

private:
    AnyAssetHandle _inner;
};

}  // namespace zelk::client::resource
