/*
 * Computes SHA-256 through OpenSSL's EVP interface, holding the context as a `void*` that `Ctx`
 * casts back. The constructor initialises it, so `Update` may follow at once; `FinalHex` formats
 * through `Hex` and leaves it ready for a new message. `OfFile` drives the same path from disk.
 */
#include "platform/assetpkg/Crypto.h"

#include <openssl/evp.h>

#include <fstream>
#include <memory>
#include <stdexcept>

namespace assetpkg {
namespace {

EVP_MD_CTX* Ctx(void* p) {
    return static_cast<EVP_MD_CTX*>(p);
}

}  // namespace

Sha256::Sha256() : _ctx(EVP_MD_CTX_new()) {
    if (_ctx == nullptr)
        throw std::runtime_error("sha256: out of memory");
    Reset();
}
Sha256::~Sha256() {
    EVP_MD_CTX_free(Ctx(_ctx));
}
Sha256::Sha256(Sha256&& other) noexcept : _ctx(other._ctx) {
    // Leaves a single owner: the destructor of `other` then frees null, which OpenSSL accepts.
    other._ctx = nullptr;
}
Sha256& Sha256::operator=(Sha256&& other) noexcept {
    std::swap(_ctx, other._ctx);
    return *this;
}

void Sha256::Reset() {
    if (EVP_DigestInit_ex(Ctx(_ctx), EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("sha256: init failed");
}
void Sha256::Update(std::span<const uint8_t> bytes) {
    if (!bytes.empty())
        EVP_DigestUpdate(Ctx(_ctx), bytes.data(), bytes.size());
}
void Sha256::Update(std::string_view bytes) {
    if (!bytes.empty())
        EVP_DigestUpdate(Ctx(_ctx), bytes.data(), bytes.size());
}
std::string Sha256::FinalHex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_DigestFinal_ex(Ctx(_ctx), digest, &size);
    // A finalised context takes no more input until it is initialised again.
    Reset();
    return Hex({digest, size});
}

std::string Sha256::Hex(std::span<const uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out(bytes.size() * 2, '0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // High nibble first: 0xa7 gives 'a' (10), then '7'.
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 15];
    }
    return out;
}

std::optional<std::string> Sha256::OfFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    Sha256 hash;
    std::vector<char> buffer(1 << 16);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        // The last read is usually short, so only `gcount()` bytes are valid: a file of 100000
        // bytes arrives as 65536, then 34464.
        hash.Update(std::string_view(buffer.data(), static_cast<std::size_t>(in.gcount())));
    }
    // Plain end of file sets the fail bit too, so the bad bit is what marks a read error.
    if (in.bad())
        return std::nullopt;
    return hash.FinalHex();
}

}  // namespace assetpkg
