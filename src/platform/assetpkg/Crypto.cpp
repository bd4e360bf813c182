/*
 * Wraps OpenSSL's EVP interface for SHA-256 and Ed25519, and adds strict Base64 and a parser for
 * key lists. A `Sha256` object holds one digest context that is ready for input after construction
 * and again after each `FinalHex`, so it can hash several messages in turn. The Ed25519 functions
 * build their key and context for each call and free them through the smart pointers, also when
 * they throw. `ParsePublicKeys` trims each entry and passes it through `Base64Decode`, giving the
 * raw keys that `VerifyAny` tries in turn.
 */
#include "platform/assetpkg/Crypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <fstream>
#include <memory>
#include <stdexcept>

namespace assetpkg {
namespace {

EVP_MD_CTX* Ctx(void* p) {
    return static_cast<EVP_MD_CTX*>(p);
}

// Lets `unique_ptr` release OpenSSL objects through their own free function, since they must not
// be deleted.
struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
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
// The source keeps a null context, which `EVP_MD_CTX_free` accepts, so destroying it does nothing.
Sha256::Sha256(Sha256&& other) noexcept : _ctx(other._ctx) {
    other._ctx = nullptr;
}
// The old context moves into `other` and is freed with it; assigning an object to itself changes
// nothing.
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
    // A finished context takes no more data until it is initialised again.
    Reset();
    return Hex({digest, size});
}

std::string Sha256::Hex(std::span<const uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out(bytes.size() * 2, '0');
    // The high half of the byte comes first: 0xAF gives 'a' (10), then 'f' (15).
    for (std::size_t i = 0; i < bytes.size(); ++i) {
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
    // The last read normally comes up short and fails the stream, yet `gcount` still tells how
    // many bytes arrived, so they are hashed before the loop tests the stream again. An empty file
    // gives the digest of an empty message.
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        hash.Update(std::string_view(buffer.data(), static_cast<std::size_t>(in.gcount())));
    }
    // Reaching the end sets the eof and fail bits as well, so only the bad bit tells a real read
    // error.
    if (in.bad())
        return std::nullopt;
    return hash.FinalHex();
}

Ed25519::KeyPair Ed25519::Generate() {
    KeyPair pair{};
    // Any 32 random bytes are a valid Ed25519 seed, so no value has to be rejected and drawn
    // again.
    if (RAND_bytes(pair.privateKey.data(), 32) != 1)
        throw std::runtime_error("ed25519: no random bytes");
    pair.publicKey = PublicOf(pair.privateKey);
    return pair;
}

PublicKey Ed25519::PublicOf(std::span<const uint8_t, 32> privateKey) {
    PkeyPtr key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, privateKey.data(), 32));
    if (!key)
        throw std::runtime_error("ed25519: bad private key");
    PublicKey out{};
    std::size_t size = out.size();
    if (EVP_PKEY_get_raw_public_key(key.get(), out.data(), &size) != 1 || size != 32)
        throw std::runtime_error("ed25519: no public key");
    return out;
}

std::array<uint8_t, 64> Ed25519::Sign(std::span<const uint8_t, 32> privateKey,
                                      std::span<const uint8_t> message) {
    PkeyPtr key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, privateKey.data(), 32));
    MdCtxPtr ctx(EVP_MD_CTX_new());
    // The digest argument stays null because Ed25519 does its own hashing. It also needs the whole
    // message in one call, so it cannot be fed in pieces as `Sha256` is.
    if (!key || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        throw std::runtime_error("ed25519: sign init failed");
    std::array<uint8_t, 64> signature{};
    std::size_t size = signature.size();
    if (EVP_DigestSign(ctx.get(), signature.data(), &size, message.data(), message.size()) != 1 || size != 64)
        throw std::runtime_error("ed25519: sign failed");
    return signature;
}

// False covers a failed key or context setup as well as a signature that does not match.
bool Ed25519::Verify(const PublicKey& publicKey, std::span<const uint8_t> message,
                     std::span<const uint8_t> signature) {
    if (signature.size() != 64)
        return false;
    PkeyPtr key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey.data(), publicKey.size()));
    MdCtxPtr ctx(EVP_MD_CTX_new());
    if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // The call returns 0 for a mismatch and may return a negative value for other errors, so only
    // exactly 1 counts as success.
    return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), message.data(), message.size()) ==
           1;
}

bool Ed25519::VerifyAny(std::span<const PublicKey> keys, std::span<const uint8_t> message,
                        std::span<const uint8_t> signature) {
    // The first key that matches ends the search; an empty key list gives false.
    for (const auto& key : keys) {
        if (Verify(key, message, signature))
            return true;
    }
    return false;
}

std::string Base64Encode(std::span<const uint8_t> bytes) {
    // Four characters for each started group of three bytes: 4 bytes give (4 + 2) / 3 = 2 groups,
    // so 8 characters. `EVP_EncodeBlock` also writes a closing NUL, which lands on the string's
    // own terminator.
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                  static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::optional<std::vector<uint8_t>> Base64Decode(std::string_view text) {
    if (text.size() % 4 != 0)
        return std::nullopt;
    // `EVP_DecodeBlock` skips whitespace around the text by itself, so foreign characters have to
    // be refused before it runs.
    for (char c : text) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '='))
            return std::nullopt;
    }
    std::vector<uint8_t> out(text.size() / 4 * 3);
    const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    if (n < 0)
        return std::nullopt;
    // The decoder counts padding as zero bytes: for "QQ==" it returns 3, and taking off 2 leaves
    // the single byte 'A'.
    std::size_t size = static_cast<std::size_t>(n);
    if (text.ends_with("=="))
        size -= 2;
    else if (text.ends_with("="))
        size -= 1;
    out.resize(size);
    // Several texts can decode to the same bytes: "QR==" also gives 'A', but encoding that again
    // gives "QQ==", so it is refused. A '=' in the wrong place fails here too.
    if (Base64Encode(out) != text)
        return std::nullopt;  // canonical form only
    return out;
}

// "K1,,K2," gives two keys, and an empty list gives an empty vector rather than nullopt.
std::optional<std::vector<PublicKey>> ParsePublicKeys(std::string_view list) {
    std::vector<PublicKey> keys;
    while (true) {
        const auto comma = list.find(',');
        // Without a further comma the count is `npos`, so `substr` takes the rest of the list.
        const auto entry = Trim(list.substr(0, comma));
        if (!entry.empty()) {
            const auto raw = Base64Decode(entry);
            // One bad entry rejects the whole list, so a mistyped key is reported instead of being
            // dropped unnoticed.
            if (!raw || raw->size() != 32)
                return std::nullopt;
            PublicKey key{};
            std::copy(raw->begin(), raw->end(), key.begin());
            keys.push_back(key);
        }
        if (comma == std::string_view::npos)
            break;
        list.remove_prefix(comma + 1);
    }
    return keys;
}

}  // namespace assetpkg
