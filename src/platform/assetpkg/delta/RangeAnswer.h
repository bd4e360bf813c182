// Reading the answers to HTTP range requests of a delta update: one range
// ("Content-Range: bytes a-b/n") or several ("multipart/byteranges"). The answer must be
// exactly the ranges asked for, in the order asked, from the file of the expected size:
// an extra, missing, reordered, merged or shifted part, or a part of another length, is
// refused, and the caller then asks again range by range or for the whole file.
//
//   std::vector<ByteRange> asked = {{0, 99}, {500, 999}};
//   auto parts = ParseMultipartRanges(body, contentType, asked, fileSize);   // or throws
//
// Thread safety: free functions on values; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace assetpkg::delta {

/// A range answer that is not what was asked for; what() gives the reason.
class RangeAnswerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Bytes First..Last of a file, both included (as HTTP writes them).
struct ByteRange {
    int64_t First = 0;  ///< The first byte's offset.
    int64_t Last = 0;   ///< The last byte's offset; >= First.
    /// How many bytes the range holds.
    [[nodiscard]] int64_t Length() const noexcept { return Last - First + 1; }
    /// Equal bounds.
    bool operator==(const ByteRange&) const = default;
};

/// The value of a Range header asking for `ranges`: "bytes=a-b,c-d".
std::string RangeHeaderValue(std::span<const ByteRange> ranges);

/// A "Content-Range" value "bytes a-b/n": the range, which must equal `asked`, from a file
/// of `fileSize` bytes. Throws RangeAnswerError otherwise.
void CheckContentRange(std::string_view value, const ByteRange& asked, int64_t fileSize);

/// The boundary of a "multipart/byteranges; boundary=..." content type; nullopt for any
/// other type.
std::optional<std::string> MultipartBoundary(std::string_view contentType);

/// The parts of a multipart/byteranges `body` with `boundary`, one per range of `asked`
/// and in its order, each checked as CheckContentRange does. The views point into `body`.
/// Throws RangeAnswerError for any part more or less, a wrong range or length, or a body
/// that does not follow the multipart form.
std::vector<std::string_view> ParseMultipartRanges(std::string_view body, std::string_view boundary,
                                                   std::span<const ByteRange> asked, int64_t fileSize);

}  // namespace assetpkg::delta
