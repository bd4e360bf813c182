#include "platform/assetpkg/delta/PublishIndex.h"

#include <stdexcept>

#include "platform/assetpkg/Crypto.h"
#include "platform/assetpkg/delta/ChunkIndex.h"
#include "platform/assetpkg/detail/Files.h"

namespace assetpkg::delta {

ChunkIndexInfo WriteChunkIndexBeside(const std::filesystem::path& bundle) {
    const std::string bytes = ChunkIndex::OfFile(bundle).Serialize();
    ChunkIndexInfo info;
    info.FileName = bundle.filename().string() + ".chunks";
    Sha256 hash;
    hash.Update(bytes);
    info.Sha256 = hash.FinalHex();
    info.Size = static_cast<int64_t>(bytes.size());
    std::string error;
    if (!detail::WriteFileAtomic(bundle.parent_path() / info.FileName, bytes, &error))
        throw std::runtime_error(error);
    return info;
}

}  // namespace assetpkg::delta
