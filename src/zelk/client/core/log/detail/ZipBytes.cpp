#include "zelk/client/core/log/detail/ZipBytes.h"

#include <zip.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <string>

#include "zelk/core/base/Exception.h"

namespace zelk::client::detail {

namespace {

constexpr uint64_t kReadChunk = uint64_t{64} * 1024;

struct SourceDeleter {
    void operator()(zip_source_t* source) const { zip_source_free(source); }
};
struct ArchiveDeleter {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct FileDeleter {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using Source = std::unique_ptr<zip_source_t, SourceDeleter>;
using Archive = std::unique_ptr<zip_t, ArchiveDeleter>;
using File = std::unique_ptr<zip_file_t, FileDeleter>;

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
        if (reading)
            throw core::FormatException("Not a ZIP archive: " + ErrorText(&error));
        Fail("cannot create the archive", &error);
    }
    zip_source_keep(memory);  // the archive releases its reference when it closes
    return Archive(archive);
}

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

    zip_source_t* data = zip_source_buffer(archive.get(), input.data(), input.size(), 0);
    if (data == nullptr)
        Fail("cannot add the entry data", zip_get_error(archive.get()));
    const zip_int64_t index = zip_file_add(archive.get(), entryName.c_str(), data, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(data);
        Fail("cannot add the entry", zip_get_error(archive.get()));
    }
    const auto entry = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(archive.get(), entry, ZIP_CM_DEFLATE, 9) != 0 ||
        zip_file_set_mtime(archive.get(), entry, std::time(nullptr), 0) != 0) {
        Fail("cannot set the entry's method or time", zip_get_error(archive.get()));
    }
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
    if (zip_stat_index(archive.get(), 0, 0, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0) {
        throw core::FormatException("ZIP: unreadable first entry");
    }
    const uint64_t claimed = stat.size;
    if (claimed > maxSize) {
        throw core::FormatException("ZIP: the first entry claims " + std::to_string(claimed) +
                                    " bytes, more than the limit of " + std::to_string(maxSize));
    }
    File file(zip_fopen_index(archive.get(), 0, 0));
    if (!file)
        throw core::FormatException(std::string("ZIP: ") + zip_strerror(archive.get()));

    // The claim only bounds the reading: memory grows with what really inflates, and one
    // byte beyond the claim is asked for so that an entry longer than its header shows.
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<size_t>(std::min<uint64_t>(claimed, kReadChunk)));
    const uint64_t wanted = claimed == UINT64_MAX ? claimed : claimed + 1;
    while (bytes.size() < wanted) {
        const size_t done = bytes.size();
        const auto chunk = static_cast<size_t>(std::min<uint64_t>(kReadChunk, wanted - done));
        bytes.resize(done + chunk);
        const zip_int64_t read = zip_fread(file.get(), bytes.data() + done, chunk);
        if (read < 0) {
            throw core::FormatException(std::string("ZIP: damaged entry: ") + zip_file_strerror(file.get()));
        }
        bytes.resize(done + static_cast<size_t>(read));
        if (read == 0)
            break;
    }
    if (bytes.size() != claimed) {
        throw core::FormatException("ZIP: the first entry holds " +
                                    std::string(bytes.size() > claimed ? "more" : "fewer") +
                                    " bytes than its header's " + std::to_string(claimed));
    }
    return bytes;
}

}  // namespace zelk::client::detail
