// Internal helpers over OpenSSL's EVP cipher layer shared by the AES codec and the DES
// encryptor: one owning handle type, a whole-buffer run through an initialised context,
// and the one-time loading of the providers that the legacy DES cipher lives in.
// Every function may be called from any thread; a context may not be shared between threads.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include <openssl/evp.h>

namespace zelk::core::detail {

struct CipherCtxDeleter {
    void operator()(EVP_CIPHER_CTX* ctx) const noexcept { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtxPtr = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter>;

/// A new cipher context; throws CryptographicException when OpenSSL cannot allocate one.
CipherCtxPtr NewCipherCtx();

/// Initialises `ctx` for `cipher` (PKCS#7 padding on) with `key` and `iv`, whose sizes must
/// be the cipher's key and IV sizes, else CryptographicException with a fixed message.
void InitCipher(EVP_CIPHER_CTX* ctx, const EVP_CIPHER* cipher, std::span<const uint8_t> key,
                std::span<const uint8_t> iv, bool encrypt);

/// Runs all of `input` through an initialised context and finishes it (adds or checks and
/// strips the padding). The result is written at `out` + `offset`, which grows to fit.
/// A decryption whose input is not whole blocks or whose padding is wrong throws
/// CryptographicException("Padding is invalid and cannot be removed.").
void RunCipher(EVP_CIPHER_CTX* ctx, std::span<const uint8_t> input, std::vector<uint8_t>& out,
               size_t offset = 0);

/// Deciphers CBC `input` with PKCS#7 padding straight into `out` and returns the number of
/// plain bytes written at its front; the rest of `out` is left as it was. The last block is
/// deciphered first, so its padding gives the plain size before anything is written: an
/// `out` smaller than that throws ArgumentException and `out` is untouched. Input that is
/// empty, not whole blocks or wrongly padded throws the padding error of RunCipher.
size_t DecipherInto(EVP_CIPHER_CTX* ctx, const EVP_CIPHER* cipher, std::span<const uint8_t> key,
                    std::span<const uint8_t> iv, std::span<const uint8_t> input, std::span<uint8_t> out);

/// AES-256-CBC of the default provider, fetched once.
const EVP_CIPHER* Aes256Cbc();

/// The DES-CBC cipher of OpenSSL's legacy provider, fetched once. Loads the "legacy" and
/// "default" providers into the default library context on first use (once, thread-safe);
/// throws CryptographicException when the legacy provider is not installed.
const EVP_CIPHER* DesCbc();

/// Fills `out` with cryptographically secure random bytes.
void SecureRandom(std::span<uint8_t> out);

}  // namespace zelk::core::detail
