#include "zelk/core/encryptors/detail/EvpCipher.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <string>

#include <sys/mman.h>

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/provider.h>
#include <openssl/rand.h>

#include "zelk/core/base/Exception.h"
#include "zelk/core/encryptors/CryptographicException.h"

namespace zelk::core::detail {
namespace {

// EVP update calls take an int length; larger inputs go through in slices of this size,
// a multiple of every block size.
constexpr size_t kSlice = size_t{1} << 30;

// Output buffers from this size on ask the kernel for huge pages before their first touch:
// a fresh 64 MB buffer otherwise costs some 16 000 page faults, more than the cipher work.
constexpr size_t kHugePageHintSize = size_t{8} << 20;
constexpr uintptr_t kHugePage = uintptr_t{2} << 20;

void Grow(std::vector<uint8_t>& out, size_t size) {
    if (size > out.capacity() && size >= kHugePageHintSize) {
        out.reserve(size);
#ifdef MADV_HUGEPAGE
        const auto begin = reinterpret_cast<uintptr_t>(out.data()) + out.size();
        const uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
        const uintptr_t last = (reinterpret_cast<uintptr_t>(out.data()) + out.capacity()) & ~(kHugePage - 1);
        if (last > first)
            // NOLINTNEXTLINE(performance-no-int-to-ptr): an address rounded to a page boundary
            (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);  // a hint only
#endif
    }
    out.resize(size);
}

constexpr const char* kPaddingError = "Padding is invalid and cannot be removed.";

[[noreturn]] void ThrowCrypto(const char* message) {
    ERR_clear_error();
    throw CryptographicException(message);
}

// Whole blocks through a context whose padding is off: exactly input.size() bytes out.
void UpdateBlocks(EVP_CIPHER_CTX* ctx, std::span<const uint8_t> input, uint8_t* out) {
    for (size_t done = 0; done < input.size();) {
        const size_t n = std::min(kSlice, input.size() - done);
        int written = 0;
        if (EVP_CipherUpdate(ctx, out + done, &written, input.data() + done, static_cast<int>(n)) != 1 ||
            static_cast<size_t>(written) != n) {
            ThrowCrypto("Cipher update failed.");
        }
        done += n;
    }
}

// The PKCS#7 pad length of a deciphered last block, or 0 when the padding is wrong. Every
// byte is looked at, whatever the pad length.
size_t PadLength(std::span<const uint8_t> lastBlock) {
    const size_t pad = lastBlock.back();
    unsigned bad = (pad == 0 || pad > lastBlock.size()) ? 1u : 0u;
    for (size_t i = 0; i < lastBlock.size(); ++i) {
        const bool inPad = i >= lastBlock.size() - std::min(pad, lastBlock.size());
        bad |= inPad ? static_cast<unsigned>(lastBlock[i] ^ pad) : 0u;
    }
    return bad == 0 ? pad : 0;
}

}  // namespace

CipherCtxPtr NewCipherCtx() {
    CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        ThrowCrypto("Cipher context could not be created.");
    return ctx;
}

void InitCipher(EVP_CIPHER_CTX* ctx, const EVP_CIPHER* cipher, std::span<const uint8_t> key,
                std::span<const uint8_t> iv, bool encrypt) {
    if (key.size() != static_cast<size_t>(EVP_CIPHER_get_key_length(cipher))) {
        ThrowCrypto("Specified key is not a valid size for this algorithm.");
    }
    if (iv.size() != static_cast<size_t>(EVP_CIPHER_get_iv_length(cipher))) {
        ThrowCrypto("Specified initialization vector (IV) does not match the block size for this algorithm.");
    }
    if (EVP_CipherInit_ex2(ctx, cipher, key.data(), iv.data(), encrypt ? 1 : 0, nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx, 1) != 1) {
        ThrowCrypto("Cipher could not be initialised.");
    }
}

void RunCipher(EVP_CIPHER_CTX* ctx, std::span<const uint8_t> input, std::vector<uint8_t>& out,
               size_t offset) {
    const size_t block = static_cast<size_t>(EVP_CIPHER_CTX_get_block_size(ctx));
    Grow(out, offset + input.size() + block);
    uint8_t* at = out.data() + offset;
    for (size_t done = 0; done < input.size();) {
        const size_t n = std::min(kSlice, input.size() - done);
        int written = 0;
        if (EVP_CipherUpdate(ctx, at, &written, input.data() + done, static_cast<int>(n)) != 1) {
            ThrowCrypto("Cipher update failed.");
        }
        at += written;
        done += n;
    }
    int last = 0;
    if (EVP_CipherFinal_ex(ctx, at, &last) != 1)
        ThrowCrypto(kPaddingError);
    at += last;
    out.resize(static_cast<size_t>(at - out.data()));
}

size_t DecipherInto(EVP_CIPHER_CTX* ctx, const EVP_CIPHER* cipher, std::span<const uint8_t> key,
                    std::span<const uint8_t> iv, std::span<const uint8_t> input, std::span<uint8_t> out) {
    const size_t block = static_cast<size_t>(EVP_CIPHER_get_block_size(cipher));
    if (input.empty() || input.size() % block != 0)
        ThrowCrypto(kPaddingError);
    const size_t body = input.size() - block;

    // CBC: the last plain block needs only its cipher block and the one before (or the IV).
    uint8_t last[EVP_MAX_BLOCK_LENGTH];
    InitCipher(ctx, cipher, key, body == 0 ? iv : input.subspan(body - block, block), false);
    if (EVP_CIPHER_CTX_set_padding(ctx, 0) != 1)
        ThrowCrypto("Cipher could not be initialised.");
    UpdateBlocks(ctx, input.subspan(body), last);
    const size_t pad = PadLength({last, block});
    if (pad == 0) {
        OPENSSL_cleanse(last, sizeof last);
        ThrowCrypto(kPaddingError);
    }
    const size_t plainSize = input.size() - pad;
    if (out.size() < plainSize) {
        OPENSSL_cleanse(last, sizeof last);
        throw ArgumentException("The destination holds " + std::to_string(out.size()) +
                                " bytes, the plain text needs " + std::to_string(plainSize) + ".");
    }

    InitCipher(ctx, cipher, key, iv, false);
    if (EVP_CIPHER_CTX_set_padding(ctx, 0) != 1)
        ThrowCrypto("Cipher could not be initialised.");
    UpdateBlocks(ctx, input.first(body), out.data());
    if (pad < block)
        std::memcpy(out.data() + body, last, block - pad);
    OPENSSL_cleanse(last, sizeof last);
    return plainSize;
}

const EVP_CIPHER* Aes256Cbc() {
    static const EVP_CIPHER* const cipher = EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr);
    if (cipher == nullptr)
        ThrowCrypto("AES-256-CBC is not available.");
    return cipher;
}

const EVP_CIPHER* DesCbc() {
    // Loading any provider explicitly turns off the automatic loading of "default", so both
    // are loaded; they stay loaded for the life of the process.
    static const EVP_CIPHER* const cipher = [] {
        OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
        OSSL_PROVIDER* deflt = OSSL_PROVIDER_load(nullptr, "default");
        EVP_CIPHER* fetched = legacy && deflt ? EVP_CIPHER_fetch(nullptr, "DES-CBC", nullptr) : nullptr;
        ERR_clear_error();
        return fetched;
    }();
    if (cipher == nullptr)
        ThrowCrypto("DES-CBC is not available: OpenSSL's legacy provider could not be loaded.");
    return cipher;
}

void SecureRandom(std::span<uint8_t> out) {
    for (size_t done = 0; done < out.size();) {
        const size_t n = std::min<size_t>(INT_MAX, out.size() - done);
        if (RAND_bytes(out.data() + done, static_cast<int>(n)) != 1)
            ThrowCrypto("Secure random bytes unavailable.");
        done += n;
    }
}

}  // namespace zelk::core::detail
