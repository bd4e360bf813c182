/*
 * Converts a list of names to the packed byte form and back. The writer puts the count first and
 * then each name behind its length, so the reader can walk the bytes once with a single cursor and
 * needs no separators. The reader measures each claimed length against the bytes that remain
 * before it uses it, and a violation ends in BuildinFilesListError, not a partial list.
 */
#include "platform/assetpkg/BuildinFilesList.h"

namespace assetpkg {

std::vector<uint8_t> WriteBuildinFilesList(const std::vector<std::string>& names) {
    std::vector<uint8_t> out;
    // A guess of 16 bytes a name to save reallocations; longer names just make the vector grow.
    out.reserve(4 + names.size() * 16);
    const auto count = static_cast<uint32_t>(names.size());
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(count >> (8 * i)));
    for (const auto& name : names) {
        uint32_t length = static_cast<uint32_t>(name.size());
        // Emits seven bits per turn while more remain. A length of 300 (0x12C) gives 0xAC, then
        // 0x02; lengths up to 127 skip the loop and take one byte.
        while (length >= 0x80) {
            out.push_back(static_cast<uint8_t>(length | 0x80));
            length >>= 7;
        }
        out.push_back(static_cast<uint8_t>(length));
        out.insert(out.end(), name.begin(), name.end());
    }
    return out;
}

std::vector<std::string> ReadBuildinFilesList(std::span<const uint8_t> bytes) {
    if (bytes.size() < 4)
        throw BuildinFilesListError("built-in files list: truncated count");
    const int32_t count = static_cast<int32_t>(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 |
                                               uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24);
    if (count < 0)
        throw BuildinFilesListError("built-in files list: negative count");
    std::size_t at = 4;
    std::vector<std::string> names;
    for (int32_t i = 0; i < count; ++i) {
        // A length is a non-negative 32-bit signed value: at most five bytes, and the
        // fifth carries bits 28 to 30 only (a larger one would be cut off, 2^32 read as 0).
        uint32_t length = 0;
        for (int shift = 0;; shift += 7) {
            if (at >= bytes.size())
                throw BuildinFilesListError("built-in files list: truncated length");
            const uint8_t b = bytes[at++];
            if (shift == 28 && b > 0x07)
                throw BuildinFilesListError("built-in files list: length beyond 2^31 - 1");
            // Puts each group back at its place: 0xAC, 0x02 gives 0x2C | 2 << 7 = 300.
            length |= uint32_t(b & 0x7f) << shift;
            if ((b & 0x80) == 0)
                break;
        }
        // `at` never exceeds the size here, so the subtraction cannot wrap, whereas adding
        // `length` to `at` could where size_t has 32 bits.
        if (length > bytes.size() - at)
            throw BuildinFilesListError("built-in files list: truncated name");
        names.emplace_back(reinterpret_cast<const char*>(bytes.data() + at), length);
        at += length;
    }
    // The names must use up the input exactly; a count of 0 is valid only with four bytes in all.
    if (at != bytes.size())
        throw BuildinFilesListError("built-in files list: bytes after the last name");
    return names;
}

}  // namespace assetpkg
