/*
 * Packs bytes into a one-entry ZIP archive and unpacks the first entry of one, wholly in memory
 * through libzip. Both directions wrap a buffer source in an archive. When packing, closing the
 * archive is what compresses and writes, so the result is read from the source only afterwards.
 * Declaration order matters: the archive is declared after its source, and an opened entry after
 * its archive, so each is released before what it depends on.
 */
#include "zelk/client/core/log/detail/ZipBytes.h"

#include <zip.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <string>

#include "platform/assetpkg/ZipEntryRead.h"
#include "zelk/core/base/Exception.h"

namespace zelk::client::detail {

namespace {

struct SourceDeleter {
    void operator()(zip_source_t* source) const { zip_source_free(source); }
};
// Discarding drops pending changes without writing, which suits every early exit by exception.
struct ArchiveDeleter {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct FileDeleter {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using Source = std::unique_ptr<zip_source_t, SourceDeleter>;
using Archive = std::unique_ptr<zip_t, ArchiveDeleter>;
using File = std::unique_ptr<zip_file_t, FileDeleter>;

// Copies the text before releasing the error, because libzip owns the string and frees it with the
// error.
std::string ErrorText(zip_error_t* error) {
    std::string text = zip_error_strerror(error);
    zip_error_fini(error);
    return text;
}

[[noreturn]] void Fail(const std::string& what, zip_error_t* error) {
    throw core::IOException("ZIP: " + what + ": " + ErrorText(error));
}

/// An archive that writes into (or reads from) a memory source we keep hold of.
Archive OpenArchive(zip_source_t* memory, int flags, bool reading) {
    zip_error_t error;
    zip_error_init(&error);
    zip_t* archive = zip_open_from_source(memory, flags, &error);
    if (archive == nullptr) {
        // When reading, a failed open is blamed on the caller's bytes (FormatException); when
        // creating, it is an I/O failure. The source still belongs to the caller in both cases.
        if (reading)
            throw core::FormatException("Not a ZIP archive: " + ErrorText(&error));
        Fail("cannot create the archive", &error);
    }
    zip_source_keep(memory);  // the archive releases its reference when it closes
    return Archive(archive);
}

// Needs the archive closed first, as the size reported here is that of the finished archive.
// Anything but a full read throws, so a truncated archive is never returned.
std::vector<uint8_t> ReadAll(zip_source_t* memory) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_source_stat(memory, &stat) != 0 || zip_source_open(memory) != 0) {
        Fail("cannot read the archive", zip_source_error(memory));
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(stat.size));
    const zip_int64_t read = zip_source_read(memory, bytes.data(), bytes.size());
    zip_source_close(memory);
    if (read < 0 || static_cast<zip_uint64_t>(read) != stat.size) {
        Fail("short read of the archive", zip_source_error(memory));
    }
    return bytes;
}

}  // namespace

std::vector<uint8_t> ZipOneEntry(std::span<const uint8_t> input, const std::string& entryName) {
    zip_error_t error;
    zip_error_init(&error);
    Source memory(zip_source_buffer_create(nullptr, 0, 0, &error));
    if (!memory)
        Fail("cannot create a buffer", &error);
    Archive archive = OpenArchive(memory.get(), ZIP_TRUNCATE, false);

    // The final 0 leaves ownership of the input with the caller. The bytes are not copied, so they
    // must stay valid until zip_close has compressed them.
    zip_source_t* data = zip_source_buffer(archive.get(), input.data(), input.size(), 0);
    if (data == nullptr)
        Fail("cannot add the entry data", zip_get_error(archive.get()));
    const zip_int64_t index = zip_file_add(archive.get(), entryName.c_str(), data, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        // The archive takes over the data source only when the add succeeds; until then it must be
        // freed here. Later failures leave it to the archive.
        zip_source_free(data);
        Fail("cannot add the entry", zip_get_error(archive.get()));
    }
    const auto entry = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(archive.get(), entry, ZIP_CM_DEFLATE, 9) != 0 ||
        zip_file_set_mtime(archive.get(), entry, std::time(nullptr), 0) != 0) {
        Fail("cannot set the entry's method or time", zip_get_error(archive.get()));
    }
    // A failed close leaves the archive allocated, so its error can still be read and the deleter
    // then discards it.
    if (zip_close(archive.get()) != 0)
        Fail("cannot write the archive", zip_get_error(archive.get()));
    (void)archive.release();  // zip_close freed it
    return ReadAll(memory.get());
}

std::optional<std::vector<uint8_t>> UnzipFirstEntry(std::span<const uint8_t> zip, uint64_t maxSize) {
    zip_error_t error;
    zip_error_init(&error);
    Source memory(zip_source_buffer_create(zip.data(), zip.size(), 0, &error));
    if (!memory)
        Fail("cannot create a buffer", &error);
    Archive archive = OpenArchive(memory.get(), ZIP_RDONLY | ZIP_CHECKCONS, true);
    if (zip_get_num_entries(archive.get(), 0) <= 0)
        return std::nullopt;

    zip_stat_t stat;
    zip_stat_init(&stat);
    // The size field means something only when its valid flag is set, and the read below relies on
    // it.
    if (zip_stat_index(archive.get(), 0, 0, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0) {
        throw core::FormatException("ZIP: unreadable first entry");
    }
    File file(zip_fopen_index(archive.get(), 0, 0));
    if (!file)
        throw core::FormatException(std::string("ZIP: ") + zip_strerror(archive.get()));
    // The declared size is passed along with the limit, so a wrong header or an oversized entry
    // comes back as an error to throw.
    assetpkg::ZipEntryRead read = assetpkg::ReadZipEntry(file.get(), stat.size, maxSize);
    if (!read.Ok())
        throw core::FormatException("ZIP: the first entry " + read.Error);
    // A member is not moved implicitly on return; without the move the whole entry would be
    // copied.
    return std::move(read.Bytes);
}

}  // namespace zelk::client::detail
