/*
 * Creates Ed25519 keys, signs and verifies through OpenSSL, and adds a check of its own on public
 * keys. That check decodes the key to a curve point with big-number arithmetic, then multiplies
 * the point by 8 to find those of small order. Verify runs it before OpenSSL sees the key, so
 * callers need not call Check first. Generating and signing report failure by throwing, while
 * Verify answers false for a refused key, a wrong signature length or a failed OpenSSL setup
 * alike.
 */
#include "platform/base/Ed25519.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>
#include <stdexcept>

namespace platformbase {
namespace {

// This and the next three are deleters for `unique_ptr`, so that OpenSSL objects are freed on
// early returns and throws too.
struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct BnFree {
    void operator()(BIGNUM* n) const { BN_free(n); }
};
struct BnCtxFree {
    void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;
using Bn = std::unique_ptr<BIGNUM, BnFree>;

Bn NewBn() {
    Bn n(BN_new());
    if (!n)
        throw std::bad_alloc();
    return n;
}

// Arithmetic modulo p = 2^255 - 19 on the twisted Edwards curve -x^2 + y^2 = 1 + d x^2 y^2,
// just enough to decode a public key and multiply it by the cofactor 8. Speed does not
// matter (a handful of keys per process); clarity does.
class Field {
public:
    // The order matters: p must be complete before Div can compute d modulo p. `_ctx` is scratch
    // space that even the const methods write to, so one Field must not be used by two threads at
    // once; CheckPoint builds its own for each call.
    Field() : _ctx(BN_CTX_new()) {
        if (!_ctx)
            throw std::bad_alloc();
        BN_one(_p.get());
        BN_lshift(_p.get(), _p.get(), 255);
        BN_sub_word(_p.get(), 19);
        // d = -121665 / 121666
        Bn num = Word(121665), den = Word(121666);
        // p - 121665 stands for -121665 modulo p.
        BN_sub(num.get(), _p.get(), num.get());
        _d = Div(num.get(), den.get());
        // sqrt(-1) = 2^((p - 1) / 4)
        Bn e = Copy(_p.get());
        BN_sub_word(e.get(), 1);
        // p - 1 is divisible by 4, so the shift is exact. The power is a root of -1 because 2 is
        // not a square modulo this p, which makes 2^((p - 1) / 2) equal to -1.
        BN_rshift(e.get(), e.get(), 2);
        Bn two = Word(2);
        BN_mod_exp(_sqrtMinusOne.get(), two.get(), e.get(), _p.get(), _ctx.get());
    }

    const BIGNUM* P() const { return _p.get(); }
    const BIGNUM* D() const { return _d.get(); }

    Bn Word(BN_ULONG w) const {
        Bn n = NewBn();
        BN_set_word(n.get(), w);
        return n;
    }
    Bn Copy(const BIGNUM* a) const {
        Bn n = NewBn();
        BN_copy(n.get(), a);
        return n;
    }
    Bn Add(const BIGNUM* a, const BIGNUM* b) const {
        Bn r = NewBn();
        BN_mod_add(r.get(), a, b, _p.get(), _ctx.get());
        return r;
    }
    Bn Sub(const BIGNUM* a, const BIGNUM* b) const {
        Bn r = NewBn();
        BN_mod_sub(r.get(), a, b, _p.get(), _ctx.get());
        return r;
    }
    Bn Mul(const BIGNUM* a, const BIGNUM* b) const {
        Bn r = NewBn();
        BN_mod_mul(r.get(), a, b, _p.get(), _ctx.get());
        return r;
    }
    // a / b; b is never 0 where it is called (the curve's addition law is complete).
    Bn Div(const BIGNUM* a, const BIGNUM* b) const {
        Bn inv(BN_mod_inverse(nullptr, b, _p.get(), _ctx.get()));
        if (!inv)
            throw std::runtime_error("ed25519: no inverse");
        return Mul(a, inv.get());
    }
    // A square root of `a`, or null when `a` is not a square (p = 5 mod 8).
    Bn Sqrt(const BIGNUM* a) const {
        // The candidate is a^((p + 3) / 8). For a square `a`, its square is either a or -a, and in
        // the second case a factor of sqrt(-1) corrects the sign. In small, with p = 13 and a = 4:
        // 4^2 = 3 and 3^2 = 9 = -4, so 3 is multiplied by 2^3 = 8, giving 11, and 11^2 = 121 = 4.
        Bn e = Copy(_p.get());
        BN_add_word(e.get(), 3);
        BN_rshift(e.get(), e.get(), 3);
        Bn x = NewBn();
        BN_mod_exp(x.get(), a, e.get(), _p.get(), _ctx.get());
        // Mul returns a value below p, so `a` must be reduced already for this comparison to hold.
        if (BN_cmp(Mul(x.get(), x.get()).get(), a) == 0)
            return x;
        x = Mul(x.get(), _sqrtMinusOne.get());
        if (BN_cmp(Mul(x.get(), x.get()).get(), a) == 0)
            return x;
        return nullptr;
    }

    // (x1, y1) + (x2, y2), affine.
    void AddPoints(Bn& x1, Bn& y1, const BIGNUM* x2, const BIGNUM* y2) const {
        Bn xx = Mul(x1.get(), x2);
        Bn yy = Mul(y1.get(), y2);
        Bn dxxyy = Mul(_d.get(), Mul(xx.get(), yy.get()).get());
        Bn one = Word(1);
        Bn xNum = Add(Mul(x1.get(), y2).get(), Mul(y1.get(), x2).get());
        // A sum, not a difference, because x^2 has the coefficient -1 in the curve equation.
        Bn yNum = Add(yy.get(), xx.get());
        Bn x3 = Div(xNum.get(), Add(one.get(), dxxyy.get()).get());
        Bn y3 = Div(yNum.get(), Sub(one.get(), dxxyy.get()).get());
        // The inputs are replaced only now, since both quotients need the old coordinates.
        x1 = std::move(x3);
        y1 = std::move(y3);
    }

private:
    std::unique_ptr<BN_CTX, BnCtxFree> _ctx;
    Bn _p = NewBn();
    Bn _d;
    Bn _sqrtMinusOne = NewBn();
};

PublicKeyFault CheckPoint(const PublicKey& key) {
    const Field f;
    PublicKey yBytes = key;
    // The top bit of the last byte gives the parity of x; the other 255 bits are y, lowest byte
    // first.
    const bool negative = (yBytes[31] & 0x80) != 0;
    yBytes[31] &= 0x7f;
    Bn y(BN_lebin2bn(yBytes.data(), static_cast<int>(yBytes.size()), nullptr));
    if (!y)
        throw std::bad_alloc();
    // 255 bits can also hold the 19 values from p to p + 18, which would be second encodings of y
    // = 0 to 18.
    if (BN_cmp(y.get(), f.P()) >= 0)
        return PublicKeyFault::NonCanonical;
    // x^2 = (y^2 - 1) / (d y^2 + 1)
    const Bn one = f.Word(1);
    const Bn yy = f.Mul(y.get(), y.get());
    const Bn xx =
        f.Div(f.Sub(yy.get(), one.get()).get(), f.Add(f.Mul(f.D(), yy.get()).get(), one.get()).get());
    Bn x;
    // Happens for y = 1 and y = p - 1. Zero is its own negative, so the sign step below could not
    // honour a set bit, and two encodings would pass for one point.
    if (BN_is_zero(xx.get())) {
        if (negative)
            return PublicKeyFault::NonCanonical;  // there is no "negative" zero
        x = f.Word(0);
    } else {
        x = f.Sqrt(xx.get());
        if (!x)
            return PublicKeyFault::NotOnCurve;
        // The two roots are x and p - x. As p is odd, exactly one of them is odd, and the sign bit
        // picks which.
        if (BN_is_odd(x.get()) != negative)
            x = f.Sub(f.Word(0).get(), x.get());
    }
    // [8]P by three doublings; small order means it lands on the identity (0, 1).
    for (int i = 0; i < 3; ++i) {
        // Adding the point to a copy of itself doubles it, so the passes give 2P, 4P and 8P.
        const Bn px = f.Copy(x.get()), py = f.Copy(y.get());
        f.AddPoints(x, y, px.get(), py.get());
    }
    if (BN_is_zero(x.get()) && BN_is_one(y.get()))
        return PublicKeyFault::SmallOrder;
    return PublicKeyFault::None;
}

}  // namespace

std::string_view Describe(PublicKeyFault fault) {
    switch (fault) {
        case PublicKeyFault::None:
            return "";
        case PublicKeyFault::NonCanonical:
            return "not the canonical encoding of a point";
        case PublicKeyFault::NotOnCurve:
            return "not a point of the curve";
        case PublicKeyFault::SmallOrder:
            return "a point of small order (it would verify forged signatures)";
    }
    // Reached only for a value outside the enumerators above.
    return "refused";
}

Ed25519::KeyPair Ed25519::Generate() {
    KeyPair pair{};
    if (RAND_bytes(pair.privateKey.data(), 32) != 1)
        throw std::runtime_error("ed25519: no random bytes");
    // Derived from the random private key, so the two halves of the pair always match.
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
    // No digest is named because Ed25519 does its own hashing; for the same reason the message
    // goes in whole, in one EVP_DigestSign call.
    if (!key || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        throw std::runtime_error("ed25519: sign init failed");
    std::array<uint8_t, 64> signature{};
    std::size_t size = signature.size();
    if (EVP_DigestSign(ctx.get(), signature.data(), &size, message.data(), message.size()) != 1 || size != 64)
        throw std::runtime_error("ed25519: sign failed");
    return signature;
}

PublicKeyFault Ed25519::Check(const PublicKey& key) {
    return CheckPoint(key);
}

bool Ed25519::Verify(const PublicKey& publicKey, std::span<const uint8_t> message,
                     std::span<const uint8_t> signature) {
    // The key is checked anew on each call, at the cost of several modular inversions. An
    // allocation failure in there still throws rather than returning false.
    if (signature.size() != 64 || Check(publicKey) != PublicKeyFault::None)
        return false;
    PkeyPtr key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey.data(), publicKey.size()));
    MdCtxPtr ctx(EVP_MD_CTX_new());
    if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Compared with 1 because OpenSSL reports errors with other values, some of them negative,
    // which would count as true.
    return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), message.data(), message.size()) ==
           1;
}

bool Ed25519::VerifyAny(std::span<const PublicKey> keys, std::span<const uint8_t> message,
                        std::span<const uint8_t> signature) {
    // A key that Verify refuses does not end the search. The first match does, and an empty list
    // verifies nothing.
    for (const auto& key : keys) {
        if (Verify(key, message, signature))
            return true;
    }
    return false;
}

}  // namespace platformbase
