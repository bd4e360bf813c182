// The built-in files query service: answers whether a bundle file ships inside the
// application, from the built-in files list (the built-in resource
// "BundleBuildinFilesManifest", raw bytes; layout in platform/assetpkg/BuildinFilesList.h).
//
// Thread affinity: constructed and asked on the main thread.
#pragma once

#include <string>
#include <unordered_set>

#include "platform/assetpkg/Services.h"

namespace zelk::client::plugins::assetbundle {

class DefaultQueryService : public assetpkg::IBuildinQueryServices {
public:
    /// Reads the list. A missing list throws IOException; a truncated or
    /// malformed one throws EndOfStreamException.
    DefaultQueryService();

    /// True when `fileName` is in the built-in files list (exact, case-sensitive).
    bool QueryStreamingAssets(const std::string& fileName);
    bool QueryStreamingAssets(const std::string& packageName, const std::string& fileName) override;

private:
    std::unordered_set<std::string> _buildinFilesSet;
};

}  // namespace zelk::client::plugins::assetbundle
