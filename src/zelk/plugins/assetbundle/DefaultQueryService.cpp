/*
 * Reads the built-in files list once, in the constructor, into a set of names, and answers each
 * query by a lookup in that set without going back to the resource.
 */
#include "zelk/plugins/assetbundle/DefaultQueryService.h"

#include "platform/assetpkg/BuildinFilesList.h"
#include "platform/engine/resources/Resources.h"
#include "platform/engine/resources/TextAsset.h"
#include "zelk/core/base/Exception.h"

namespace zelk::client::plugins::assetbundle {

DefaultQueryService::DefaultQueryService() {
    const auto list = engine::Resources::Load<engine::TextAsset>(assetpkg::kBuildinFilesListResource);
    if (!list)
        throw core::IOException(std::string("built-in resource ") + assetpkg::kBuildinFilesListResource +
                                " not found");
    try {
        for (auto& name : assetpkg::ReadBuildinFilesList(list->Bytes()))
            _buildinFilesSet.insert(std::move(name));
    } catch (const assetpkg::BuildinFilesListError& e) {
        // Leaving the constructor by exception means no service exists with a partly filled set.
        throw core::EndOfStreamException(e.what());
    }
}

bool DefaultQueryService::QueryStreamingAssets(const std::string& fileName) {
    return _buildinFilesSet.count(fileName) > 0;
}

// The package name is ignored: one list covers all packages, so equal file names get equal
// answers.
bool DefaultQueryService::QueryStreamingAssets(const std::string&, const std::string& fileName) {
    return QueryStreamingAssets(fileName);
}

}  // namespace zelk::client::plugins::assetbundle
