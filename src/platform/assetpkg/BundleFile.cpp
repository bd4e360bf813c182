/*
 * Reads and writes bundles through libzip. Both ways of opening make a libzip source that starts
 * behind the prefix and share one step that turns it into an archive, which the BundleFile then
 * owns and reads entries from. Writing goes the other way: entries are compressed in memory where
 * their size allows, collected in a temporary archive, and copied behind the prefix into the final
 * file. Ownership of sources passes to libzip only when a call succeeds, so the failure paths
 * release them by hand.
 */
#include "platform/assetpkg/BundleFile.h"

#include <zip.h>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "platform/assetpkg/ZipEntryRead.h"
#include "platform/assetpkg/delta/ChunkableDeflate.h"

namespace assetpkg {
namespace {
// The header keeps the archive as void*, so it need not include zip.h; the type comes back here.
zip_t* Zip(void* p) {
    return static_cast<zip_t*>(p);
}
}  // namespace

namespace {

// Opens the archive of `source` (taken over); null and `*error` when it is not one.
zip_t* OpenArchive(zip_source_t* source, const std::string& name, std::string* error) {
    zip_error_t zerr;
    zip_error_init(&zerr);
    // ZIP_CHECKCONS makes libzip compare the central directory with the entries' local headers, so
    // an inconsistent archive fails here and not at a later read.
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &zerr);
    if (archive == nullptr) {
        *error = "not a bundle " + name + ": " + zip_error_strerror(&zerr);
        // A failed open leaves the source with the caller. Freeing it also closes the FILE when
        // the source was made from a stream, so the stream overload of Open needs no fclose after
        // this point.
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
    // The length -1 means up to the end of the file. Positions in the archive count from `offset`,
    // so the prefix needs no other handling.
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
        // No source exists yet to own the stream, so it is closed here to keep the promise that
        // Open takes it over even on failure.
        std::fclose(stream);
        return nullptr;
    }
    zip_error_fini(&zerr);
    zip_t* archive = OpenArchive(source, name, error);
    return archive ? std::unique_ptr<BundleFile>(new BundleFile(archive)) : nullptr;
}

BundleFile::~BundleFile() {
    // Closes without writing anything and frees the source with it, along with the stream it may
    // hold.
    zip_discard(Zip(_archive));
}

bool BundleFile::Contains(const std::string& entry) const {
    // Flags 0 ask for an exact, case-sensitive match. Index 0 is a valid entry and -1 means
    // absent, hence >= 0.
    return zip_name_locate(Zip(_archive), entry.c_str(), 0) >= 0;
}

EntryBytes BundleFile::Read(const std::string& entry, uint64_t maxSize) const {
    EntryBytes result;
    zip_stat_t st;
    zip_stat_init(&st);
    // The size must be known too, because ReadZipEntry checks the data against it; an entry
    // without one is reported as NotFound as well.
    if (zip_stat(Zip(_archive), entry.c_str(), 0, &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0) {
        result.Kind = FailureKind::NotFound;
        result.Error = "no entry " + entry + " in the bundle";
        return result;
    }
    // Set ahead for the failures below, which then add only their text; None replaces it once the
    // bytes are in place.
    result.Kind = FailureKind::BadBundle;
    zip_file_t* f = zip_fopen(Zip(_archive), entry.c_str(), 0);
    if (f == nullptr) {
        result.Error = "cannot read bundle entry " + entry + ": " + zip_strerror(Zip(_archive));
        return result;
    }
    ZipEntryRead read = ReadZipEntry(f, st.size, maxSize);
    // Closed before the outcome is looked at, so that the handle is released on success and
    // failure alike.
    const int closed = zip_fclose(f);
    if (!read.Ok()) {
        result.Error = "bundle entry " + entry + " " + read.Error;
        return result;
    }
    if (closed != 0) {  // an error libzip noticed only on closing
        // zip_fclose returns its error code directly and does not store it in the archive, so the
        // text is built from the code.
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

namespace {

// Entries up to this size are compressed by ChunkableDeflate (held in memory whole).
constexpr std::uintmax_t kMaxChunkableEntry = 256u << 20;

// A libzip source of one entry's bytes: deflated already (the archive then copies them as
// they are) or, when deflate does not make them smaller, the plain bytes to be stored.
struct Precompressed {
    std::string data;  // what the archive reads
    // Size before compression; the size in the archive is `data.size()`.
    uint64_t size = 0;
    // ZIP defines the CRC-32 over the uncompressed bytes, whether the entry is deflated or stored.
    uint32_t crc = 0;
    bool deflated = false;
    // Read position in `data`, between 0 and its size.
    uint64_t at = 0;
    // Kept between calls, because libzip fetches the details of a failure with a separate
    // ZIP_SOURCE_ERROR command.
    zip_error_t error{};

    // The object lives on the heap because libzip reads it only when the archive is closed, long
    // after this returns. The source owns it and deletes it through ZIP_SOURCE_FREE; if no source
    // could be made, it is deleted here. `*stored` tells the caller which compression method to
    // request.
    static zip_source_t* Source(zip_t* archive, const std::vector<uint8_t>& bytes, bool* stored) {
        auto* self = new Precompressed;
        zip_error_init(&self->error);
        self->size = bytes.size();
        if (auto d = delta::ChunkableDeflate(bytes)) {
            self->data = std::move(d->Bytes);
            self->crc = d->Crc32;
            self->deflated = true;
        } else {
            self->data.assign(bytes.begin(), bytes.end());
            self->crc = static_cast<uint32_t>(crc32_z(0, bytes.data(), bytes.size()));
        }
        zip_source_t* src = zip_source_function(archive, &Precompressed::Call, self);
        *stored = !self->deflated;
        if (src == nullptr) {
            zip_error_fini(&self->error);
            delete self;
        }
        return src;
    }

    // The callback libzip drives: STAT describes the data, OPEN, READ and CLOSE deliver it, and
    // FREE ends the object's life.
    static zip_int64_t Call(void* user, void* out, zip_uint64_t length, zip_source_cmd_t cmd) {
        auto* self = static_cast<Precompressed*>(user);
        switch (cmd) {
            case ZIP_SOURCE_OPEN:
                // Rewinds, so that each opening delivers the data from its start.
                self->at = 0;
                return 0;
            case ZIP_SOURCE_READ: {
                // Hands out what is left, at most `length`. Ten bytes read in fours give 4, 4, 2
                // and then 0, which libzip takes as the end.
                const uint64_t n = std::min<uint64_t>(length, self->data.size() - self->at);
                std::memcpy(out, self->data.data() + self->at, n);
                self->at += n;
                return static_cast<zip_int64_t>(n);
            }
            case ZIP_SOURCE_CLOSE:
                return 0;
            case ZIP_SOURCE_STAT: {
                auto* st = static_cast<zip_stat_t*>(out);
                zip_stat_init(st);
                st->size = self->size;
                st->comp_size = self->data.size();
                st->crc = self->crc;
                // Naming deflate here tells libzip that the data is compressed already. It must
                // agree with the method WriteBundle sets for the entry, or libzip would convert
                // the data instead of copying it.
                st->comp_method = self->deflated ? ZIP_CM_DEFLATE : ZIP_CM_STORE;
                st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD;
                return sizeof(*st);
            }
            case ZIP_SOURCE_ERROR:
                return zip_error_to_data(&self->error, out, length);
            case ZIP_SOURCE_FREE:
                zip_error_fini(&self->error);
                delete self;
                return 0;
            case ZIP_SOURCE_SUPPORTS:
                // The -1 ends the argument list. Seeking is not offered, so the data is read from
                // front to back.
                return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                      ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
            default:
                zip_error_set(&self->error, ZIP_ER_OPNOTSUPP, 0);
                return -1;
        }
    }
};

}  // namespace

void WriteBundle(const std::filesystem::path& file, const std::vector<uint8_t>& prefix,
                 const std::vector<std::pair<std::string, std::filesystem::path>>& entries) {
    // The archive is built in a file of its own so that its internal offsets start at 0, which is
    // what Open expects once it has skipped the prefix.
    const std::filesystem::path zipPath = file.string() + ".zip.tmp";
    // ZIP_EXCL below refuses an existing file, so a leftover from an interrupted run has to go
    // first.
    std::filesystem::remove(zipPath);
    int err = 0;
    zip_t* archive = zip_open(zipPath.c_str(), ZIP_CREATE | ZIP_EXCL, &err);
    if (archive == nullptr)
        throw std::runtime_error("cannot create " + zipPath.string());
    for (const auto& [name, source] : entries) {
        // Compressed here, so that an edit of the entry changes only the chunks it touches
        // (delta/ChunkableDeflate.h); very large entries go through the library unchanged.
        zip_source_t* src = nullptr;
        bool stored = false;
        std::error_code ec;
        const auto size = std::filesystem::file_size(source, ec);
        // The limit itself still counts as chunkable. A file whose size cannot be read takes the
        // other branch, where libzip opens it by path.
        if (!ec && size <= kMaxChunkableEntry) {
            std::ifstream in(source, std::ios::binary);
            std::vector<uint8_t> bytes(size);
            in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
            if (!in)
                throw std::runtime_error("cannot read " + source.string());
            src = Precompressed::Source(archive, bytes, &stored);
        } else {
            src = zip_source_file(archive, source.c_str(), 0, -1);
        }
        // Success hands the source to the archive; failure leaves it to be freed below. Without
        // ZIP_FL_OVERWRITE, a name added twice is an error and does not replace the first entry.
        const zip_int64_t index = src ? zip_file_add(archive, name.c_str(), src, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            if (src)
                zip_source_free(src);
            // Copied first, because the text belongs to the archive that is discarded next.
            const std::string why = zip_strerror(archive);
            zip_discard(archive);
            throw std::runtime_error("cannot add " + source.string() + ": " + why);
        }
        // Fixed times, so that the same content gives the same bundle bytes and hash.
        zip_file_set_mtime(archive, static_cast<zip_uint64_t>(index), 315532800, 0);
        // Matches the method the source reports, so prepared data passes through unchanged. Level
        // 9 takes effect for the large entries libzip compresses itself.
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                                 stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, stored ? 0 : 9);
    }
    // The real work happens here: libzip reads the sources and writes the archive. Files added by
    // path must therefore stay in place until now. A failed close leaves the archive open, hence
    // the discard.
    if (zip_close(archive) != 0) {
        const std::string why = zip_strerror(archive);
        zip_discard(archive);
        throw std::runtime_error("cannot write " + zipPath.string() + ": " + why);
    }
    {
        // The inner block closes both streams before the temporary file is removed, which some
        // platforms refuse while it is open.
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
