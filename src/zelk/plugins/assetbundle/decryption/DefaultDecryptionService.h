// The decryption service the launch hands to the asset package system: encrypted bundle
// files carry 18 bytes in front of their archive, which the reader skips. Reading from
// memory or from a stream is not supported.
//
// Thread affinity: whatever thread loads from the package (the main thread).
#pragma once

#include "platform/assetpkg/Services.h"

namespace zelk::client::plugins::assetbundle {

class DefaultDecryptionService : public assetpkg::IDecryptionServices {
public:
    /// 18.
    uint64_t LoadFromFileOffset(const assetpkg::DecryptFileInfo& fileInfo) override;
    /// Throws NotImplementedException.
    std::string LoadFromMemory(const assetpkg::DecryptFileInfo& fileInfo) override;
    /// Throws NotImplementedException.
    std::string LoadFromStream(const assetpkg::DecryptFileInfo& fileInfo) override;
    /// 1024.
    uint32_t GetManagedReadBufferSize() override;
};

}  // namespace zelk::client::plugins::assetbundle
