// The built-in files list: which bundle files ship inside the application. Layout: a
// signed 32-bit little-endian count, then that many strings, each its UTF-8 byte length in
// the 7-bit variable-length form (seven bits per byte, lowest group first, high bit set on
// every byte but the last) followed by the bytes.
//
// Thread affinity: free functions without state.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace assetpkg {

/// The application's built-in files folder as the client reads it: the packages below
/// "<built-in>/Packages/<package>/", and the built-in files list as the resource
/// "BundleBuildinFilesManifest" of the resources root "<built-in>/Resources/" (the file
/// "BundleBuildinFilesManifest.bytes").
inline constexpr const char* kBuildinPackagesFolder = "Packages";
/// The resources root below the built-in files folder (the engine's default).
inline constexpr const char* kBuildinResourcesFolder = "Resources";
/// The built-in files list's resource name; its file adds ".bytes".
inline constexpr const char* kBuildinFilesListResource = "BundleBuildinFilesManifest";

class BuildinFilesListError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The list's bytes for `names`, in the layout above.
std::vector<uint8_t> WriteBuildinFilesList(const std::vector<std::string>& names);
/// Throws BuildinFilesListError for a negative count, a truncated list, a length beyond
/// the signed 32-bit range (2^31 - 1), or bytes left over.
std::vector<std::string> ReadBuildinFilesList(std::span<const uint8_t> bytes);

}  // namespace assetpkg
