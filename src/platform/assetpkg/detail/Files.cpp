#include "platform/assetpkg/detail/Files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include "platform/base/DurableFile.h"

namespace assetpkg::detail {

std::optional<std::string> ReadFileCapped(const std::filesystem::path& file, int64_t maxBytes) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec || static_cast<int64_t>(size) > maxBytes)
        return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string text(static_cast<std::size_t>(size), '\0');
    in.read(text.data(), static_cast<std::streamsize>(size));
    if (in.gcount() != static_cast<std::streamsize>(size))
        return std::nullopt;
    return text;
}

bool WriteFileAtomic(const std::filesystem::path& file, std::string_view bytes, std::string* error) {
    return platformbase::WriteFileAtomically(file, bytes, *error);
}

}  // namespace assetpkg::detail
