// The test code modules (tests/data/coderuntime) by name: their plain bytes, signed bytes
// under a key pair made for the test run, and a load that happens once per process (the
// runtime never unloads a module, and a name loads only once).
//
//   auto& alpha = test::LoadTestModuleOnce("Test.Alpha");
//   auto signed = test::SignedTestModule("Order.A");
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/coderuntime/CodeRuntime.h"

namespace coderuntime::test {

/// The plain bytes of the module file "<name>.so". Fails the test when it is missing.
std::vector<uint8_t> TestModuleBytes(const std::string& name);

/// A private key made once per process; `TestPublicKey` is its public key.
const std::array<uint8_t, 32>& TestPrivateKey();
PublicKey TestPublicKey();

/// The package the test modules are signed for by default: the game's one package.
inline constexpr const char* kTestPackage = "DefaultPackage";

/// The identity a test module is signed as by default: its name in kTestPackage.
ModuleIdentity TestIdentity(const std::string& name);

/// The module's bytes followed by their signature under the test key, signed as
/// `identity` (default: TestIdentity(name)).
std::vector<uint8_t> SignedTestModule(const std::string& name);
std::vector<uint8_t> SignedTestModule(const std::string& name, const ModuleIdentity& identity);

/// Loads the module from its plain bytes the first time; later calls return the same module.
const ModuleInfo& LoadTestModuleOnce(const std::string& name);

}  // namespace coderuntime::test
