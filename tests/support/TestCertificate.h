// A self-signed TLS certificate made at test time (OpenSSL, EC P-256, valid for one day,
// subject alternative name DNS:localhost only), written as PEM files into a temporary
// folder that is removed with the object. Trust it by giving `CertPath()` to a client
// as its CA file; connect to "localhost" for a matching host name and to "127.0.0.1"
// for one that does not match.
#pragma once

#include <string>

namespace zelk::core::test {

class TestCertificate {
public:
    TestCertificate();
    ~TestCertificate();
    TestCertificate(const TestCertificate&) = delete;
    TestCertificate& operator=(const TestCertificate&) = delete;

    const std::string& CertPath() const { return _certPath; }
    const std::string& KeyPath() const { return _keyPath; }

private:
    std::string _dir;
    std::string _certPath;
    std::string _keyPath;
};

}  // namespace zelk::core::test
