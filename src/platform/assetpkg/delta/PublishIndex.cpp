#include "platform/assetpkg/delta/PublishIndex.h"

#include "platform/assetpkg/Crypto.h"
#include "platform/assetpkg/delta/ChunkIndex.h"

namespace assetpkg::delta {

PublishedIndex ChunkIndexOf(const std::filesystem::path& file, const std::string& bundleName) {
    PublishedIndex index;
    index.Bytes = ChunkIndex::OfFile(file).Serialize();
    index.Info.FileName = bundleName + ".chunks";
    Sha256 hash;
    hash.Update(index.Bytes);
    index.Info.Sha256 = hash.FinalHex();
    index.Info.Size = static_cast<int64_t>(index.Bytes.size());
    return index;
}

}  // namespace assetpkg::delta
