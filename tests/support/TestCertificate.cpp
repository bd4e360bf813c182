/*
 * Builds a throwaway key and a certificate signed with that same key, then leaves both on disk for
 * a TLS server and its clients to load by path. The constructor makes the folder, generates the
 * key, has MakeCertificate() fill in and sign the certificate, and writes each as PEM. Failures
 * along the way go through Check(), which throws.
 */
#include "support/TestCertificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace zelk::core::test {

namespace {

// Taking the free function as a template argument keeps the deleter stateless, so the smart
// pointers need no stored function pointer.
template <class T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509, X509_free>>;

void Check(bool ok, const char* what) {
    if (!ok)
        throw std::runtime_error(std::string("test certificate: ") + what);
}

void AddExtension(X509* cert, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // Issuer and subject are the same certificate because it is self-signed. The "hash" key
    // identifier is computed from the subject's public key, so X509_set_pubkey() must come before
    // that extension is added.
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    Check(ext != nullptr, "extension");
    // X509_add_ext() stores a copy, so the local extension still has to be freed.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

CertPtr MakeCertificate(EVP_PKEY* key) {
    CertPtr cert(X509_new());
    Check(cert != nullptr, "X509_new");
    // The version field counts from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    // Starting an hour in the past tolerates small clock differences; the end lies 86400 seconds,
    // one day, ahead.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"),
                               -1, -1, 0);
    X509_set_issuer_name(cert.get(), name);
    AddExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign");
    AddExtension(cert.get(), NID_subject_alt_name, "DNS:localhost");
    AddExtension(cert.get(), NID_subject_key_identifier, "hash");
    // The signature covers the fields set above, so signing has to come last.
    Check(X509_sign(cert.get(), key, EVP_sha256()) > 0, "sign");
    return cert;
}

template <class F>
void WritePem(const std::string& path, F&& write) {
    FILE* file = std::fopen(path.c_str(), "w");
    Check(file != nullptr, "open PEM file");
    const bool ok = write(file);
    std::fclose(file);
    Check(ok, "write PEM file");
}

}  // namespace

TestCertificate::TestCertificate() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zelk-cert-XXXXXX").string();
    Check(::mkdtemp(pattern.data()) != nullptr, "mkdtemp");
    // mkdtemp() replaced the XXXXXX in place, so pattern now holds the real folder name.
    _dir = pattern;
    _certPath = _dir + "/cert.pem";
    _keyPath = _dir + "/key.pem";

    KeyPtr key(EVP_EC_gen("P-256"));
    Check(key != nullptr, "EC key");
    CertPtr cert = MakeCertificate(key.get());
    WritePem(_keyPath, [&](FILE* f) {
        // No cipher and no passphrase: the key is written unencrypted, so a server can load it
        // without prompting.
        return PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
    });
    WritePem(_certPath, [&](FILE* f) { return PEM_write_X509(f, cert.get()) == 1; });
}

TestCertificate::~TestCertificate() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(_dir, ignored);
}

}  // namespace zelk::core::test
