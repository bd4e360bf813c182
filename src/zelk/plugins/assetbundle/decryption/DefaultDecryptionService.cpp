/*
 * Answers with constants and ignores the file info, so every file gets the same offset: reading
 * starts at byte 18, counted from 0. The two methods that would return content throw instead.
 */
#include "zelk/plugins/assetbundle/decryption/DefaultDecryptionService.h"

#include "zelk/core/base/Exception.h"

namespace zelk::client::plugins::assetbundle {

uint64_t DefaultDecryptionService::LoadFromFileOffset(const assetpkg::DecryptFileInfo&) {
    return 18;
}

std::string DefaultDecryptionService::LoadFromMemory(const assetpkg::DecryptFileInfo&) {
    throw core::NotImplementedException("The method or operation is not implemented.");
}

std::string DefaultDecryptionService::LoadFromStream(const assetpkg::DecryptFileInfo&) {
    throw core::NotImplementedException("The method or operation is not implemented.");
}

uint32_t DefaultDecryptionService::GetManagedReadBufferSize() {
    return 1024;
}

}  // namespace zelk::client::plugins::assetbundle
