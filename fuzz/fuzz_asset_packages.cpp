// What the asset package system reads from a content server or a cache: manifests (after
// their signature, but parsed defensively all the same), the built-in files list and
// bundle archives (with and without the 18-byte prefix). The first byte picks the parser.
// The documented rejections are ManifestError, BuildinFilesListError and a null bundle or
// entry; anything else escaping, a crash or a hang is a finding.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "FuzzSupport.h"
#include "platform/assetpkg/BuildinFilesList.h"
#include "platform/assetpkg/BundleFile.h"
#include "platform/assetpkg/PackageManifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const uint8_t pick = data[0] % 3;
    const std::span<const uint8_t> input(data + 1, size - 1);
    if (pick == 0) {
        try {
            const auto m = assetpkg::PackageManifest::Parse(zelk::fuzz::AsText(input.data(), input.size()));
            // A manifest that parses names only safe paths and round-trips.
            for (const auto& a : m.Assets) {
                if (!assetpkg::PackageManifest::IsSafeAssetPath(a.AssetPath) ||
                    m.FindBundle(a.BundleName) == nullptr)
                    __builtin_trap();
            }
            if (assetpkg::PackageManifest::Parse(m.ToJson()).ToJson() != m.ToJson())
                __builtin_trap();
        } catch (const assetpkg::ManifestError&) {
        }
    } else if (pick == 1) {
        try {
            // (Not a round trip: a length may be written with more 7-bit groups than needed.)
            (void)assetpkg::ReadBuildinFilesList(input);
        } catch (const assetpkg::BuildinFilesListError&) {
        }
    } else {
        static const std::filesystem::path file =
            std::filesystem::temp_directory_path() / ("zelk-fuzz-bundle-" + std::to_string(::getpid()));
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
        for (uint64_t offset : {uint64_t{0}, uint64_t{18}}) {
            std::string error;
            if (auto bundle = assetpkg::BundleFile::Open(file, offset, &error)) {
                for (const char* entry : {"Assets/GameRes/a", "a", ""})
                    (void)bundle->Read(entry);
            }
        }
    }
    return 0;
}
