// The two services a package is given by its host application: how encrypted bundle files
// are read (the decryption service) and which bundle files ship inside the application
// (the built-in files query service).
//
// Thread affinity: called on the thread that loads from the package (the main thread).
#pragma once

#include <cstdint>
#include <string>

namespace assetpkg {

/// The bundle file a decryption service is asked about.
struct DecryptFileInfo {
    std::string BundleName;    ///< Its file name in the manifest.
    std::string FileLoadPath;  ///< The full path it is read from (cache or built-in folder).
};

/// How encrypted bundle files are read. Only LoadFromFileOffset is used by this system.
class IDecryptionServices {
public:
    virtual ~IDecryptionServices() = default;
    /// Bytes in front of the ZIP data of an encrypted bundle file, skipped when opening it.
    virtual uint64_t LoadFromFileOffset(const DecryptFileInfo& fileInfo) = 0;
    /// Not used by this system's bundle reader; implementations may throw.
    virtual std::string LoadFromMemory(const DecryptFileInfo& fileInfo) = 0;
    /// Not used by this system's bundle reader; implementations may throw.
    virtual std::string LoadFromStream(const DecryptFileInfo& fileInfo) = 0;
    /// Not used by this system's bundle reader.
    virtual uint32_t GetManagedReadBufferSize() = 0;
};

/// Which bundle files ship inside the application, so they are read there, not downloaded.
class IBuildinQueryServices {
public:
    virtual ~IBuildinQueryServices() = default;
    /// True when the bundle file `fileName` ships in the built-in files folder.
    virtual bool QueryStreamingAssets(const std::string& packageName, const std::string& fileName) = 0;
};

}  // namespace assetpkg
