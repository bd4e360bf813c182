#include "platform/assetpkg/BundleFile.h"

#include <zip.h>

#include <fstream>
#include <stdexcept>

#include "platform/assetpkg/ZipEntryRead.h"

namespace assetpkg {
namespace {
zip_t* Zip(void* p) {
    return static_cast<zip_t*>(p);
}
}  // namespace

namespace {

// Opens the archive of `source` (taken over); null and `*error` when it is not one.
zip_t* OpenArchive(zip_source_t* source, const std::string& name, std::string* error) {
    zip_error_t zerr;
    zip_error_init(&zerr);
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &zerr);
    if (archive == nullptr) {
        *error = "not a bundle " + name + ": " + zip_error_strerror(&zerr);
        zip_source_free(source);
    }
    zip_error_fini(&zerr);
    return archive;
}

}  // namespace

std::unique_ptr<BundleFile> BundleFile::Open(const std::filesystem::path& file, uint64_t offset,
                                             std::string* error) {
    zip_error_t zerr;
    zip_error_init(&zerr);
    zip_source_t* source = zip_source_file_create(file.c_str(), offset, -1, &zerr);
    if (source == nullptr) {
        *error = "cannot open bundle " + file.filename().string() + ": " + zip_error_strerror(&zerr);
        zip_error_fini(&zerr);
        return nullptr;
    }
    zip_error_fini(&zerr);
    zip_t* archive = OpenArchive(source, file.filename().string(), error);
    return archive ? std::unique_ptr<BundleFile>(new BundleFile(archive)) : nullptr;
}

std::unique_ptr<BundleFile> BundleFile::Open(std::FILE* stream, const std::string& name, uint64_t offset,
                                             std::string* error) {
    zip_error_t zerr;
    zip_error_init(&zerr);
    zip_source_t* source = zip_source_filep_create(stream, offset, -1, &zerr);
    if (source == nullptr) {
        *error = "cannot open bundle " + name + ": " + zip_error_strerror(&zerr);
        zip_error_fini(&zerr);
        std::fclose(stream);
        return nullptr;
    }
    zip_error_fini(&zerr);
    zip_t* archive = OpenArchive(source, name, error);
    return archive ? std::unique_ptr<BundleFile>(new BundleFile(archive)) : nullptr;
}

BundleFile::~BundleFile() {
    zip_discard(Zip(_archive));
}

bool BundleFile::Contains(const std::string& entry) const {
    return zip_name_locate(Zip(_archive), entry.c_str(), 0) >= 0;
}

EntryBytes BundleFile::Read(const std::string& entry, uint64_t maxSize) const {
    EntryBytes result;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(Zip(_archive), entry.c_str(), 0, &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0) {
        result.Kind = FailureKind::NotFound;
        result.Error = "no entry " + entry + " in the bundle";
        return result;
    }
    result.Kind = FailureKind::BadBundle;
    zip_file_t* f = zip_fopen(Zip(_archive), entry.c_str(), 0);
    if (f == nullptr) {
        result.Error = "cannot read bundle entry " + entry + ": " + zip_strerror(Zip(_archive));
        return result;
    }
    ZipEntryRead read = ReadZipEntry(f, st.size, maxSize);
    const int closed = zip_fclose(f);
    if (!read.Ok()) {
        result.Error = "bundle entry " + entry + " " + read.Error;
        return result;
    }
    if (closed != 0) {  // an error libzip noticed only on closing
        zip_error_t why;
        zip_error_init_with_code(&why, closed);
        result.Error = "bundle entry " + entry + " is damaged: " + zip_error_strerror(&why);
        zip_error_fini(&why);
        return result;
    }
    result.Bytes = std::move(read.Bytes);
    result.Kind = FailureKind::None;
    return result;
}

void WriteBundle(const std::filesystem::path& file, const std::vector<uint8_t>& prefix,
                 const std::vector<std::pair<std::string, std::filesystem::path>>& entries) {
    const std::filesystem::path zipPath = file.string() + ".zip.tmp";
    std::filesystem::remove(zipPath);
    int err = 0;
    zip_t* archive = zip_open(zipPath.c_str(), ZIP_CREATE | ZIP_EXCL, &err);
    if (archive == nullptr)
        throw std::runtime_error("cannot create " + zipPath.string());
    for (const auto& [name, source] : entries) {
        zip_source_t* src = zip_source_file(archive, source.c_str(), 0, -1);
        const zip_int64_t index = src ? zip_file_add(archive, name.c_str(), src, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            if (src)
                zip_source_free(src);
            const std::string why = zip_strerror(archive);
            zip_discard(archive);
            throw std::runtime_error("cannot add " + source.string() + ": " + why);
        }
        // Fixed times, so that the same content gives the same bundle bytes and hash.
        zip_file_set_mtime(archive, static_cast<zip_uint64_t>(index), 315532800, 0);
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9);
    }
    if (zip_close(archive) != 0) {
        const std::string why = zip_strerror(archive);
        zip_discard(archive);
        throw std::runtime_error("cannot write " + zipPath.string() + ": " + why);
    }
    {
        std::ifstream in(zipPath, std::ios::binary);
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(prefix.data()), static_cast<std::streamsize>(prefix.size()));
        out << in.rdbuf();
        if (!out)
            throw std::runtime_error("cannot write " + file.string());
    }
    std::filesystem::remove(zipPath);
}

}  // namespace assetpkg
