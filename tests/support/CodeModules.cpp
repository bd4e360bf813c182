/*
 * Reads test modules from the build's module directory and passes them on either signed or loaded.
 * The signing path joins a module's bytes, an identity and one key shared by the whole process, so
 * signatures match the public key derived from it. Loading uses the unsigned bytes.
 */
#include "support/CodeModules.h"

#include <gtest/gtest.h>
#include <openssl/rand.h>

#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

namespace coderuntime::test {

std::vector<uint8_t> TestModuleBytes(const std::string& name) {
    const std::string path = std::string(CODERUNTIME_TEST_MODULE_DIR) + "/" + name + ".so";
    std::ifstream in(path, std::ios::binary);
    // This expectation does not stop the function: a missing file records a failure and yields an
    // empty vector.
    EXPECT_TRUE(in.good()) << "missing test module " << path;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const std::array<uint8_t, 32>& TestPrivateKey() {
    static const std::array<uint8_t, 32> key = [] {
        std::array<uint8_t, 32> k{};
        if (RAND_bytes(k.data(), static_cast<int>(k.size())) != 1)
            throw std::runtime_error("RAND_bytes failed");
        return k;
    }();
    return key;
}

PublicKey TestPublicKey() {
    return PublicKeyOf(TestPrivateKey());
}

ModuleIdentity TestIdentity(const std::string& name) {
    return {name, kTestPackage};
}

std::vector<uint8_t> SignedTestModule(const std::string& name) {
    return SignedTestModule(name, TestIdentity(name));
}

std::vector<uint8_t> SignedTestModule(const std::string& name, const ModuleIdentity& identity) {
    return MakeSignedModule(TestModuleBytes(name), identity, TestPrivateKey());
}

const ModuleInfo& LoadTestModuleOnce(const std::string& name) {
    static std::mutex mutex;
    // Held across lookup and load; otherwise two threads could both miss the name and both load
    // it.
    std::lock_guard lock(mutex);
    if (const ModuleInfo* loaded = CodeRuntime::FindModule(name))
        return *loaded;
    return CodeRuntime::LoadModule(TestModuleBytes(name));
}

}  // namespace coderuntime::test
