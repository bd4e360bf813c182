// Downloaded code and its companions: supplementary metadata descriptors (parsed and
// checked against a host interface in both modes), the shared-library check that runs
// before the dynamic loader sees module bytes, the signature check of signed modules, and
// the public key setting. Nothing here opens a module: the check in front of the loader
// is what must hold for any bytes.
#include <array>

#include "FuzzSupport.h"
#include "platform/coderuntime/CodeRuntime.h"
#include "platform/coderuntime/detail/ElfImage.h"
#include "zelk/plugins/hotfix/ContentPublicKeys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    if (const auto descriptor = coderuntime::MetadataDescriptor::Parse(bytes)) {
        const coderuntime::HostInterface host{"1.0.0", std::string(64, 'a')};
        (void)coderuntime::CheckInterface(descriptor->Interface, host, coderuntime::MetadataMode::Exact);
        (void)coderuntime::CheckInterface(descriptor->Interface, host, coderuntime::MetadataMode::Superset);
        (void)coderuntime::MetadataDescriptor::Parse(std::span<const uint8_t>(
            reinterpret_cast<const uint8_t*>(descriptor->ToText().data()), descriptor->ToText().size()));
    }
    (void)coderuntime::detail::CheckElfImage(bytes);
    static const std::array<coderuntime::PublicKey, 1> keys{
        coderuntime::PublicKeyOf(std::array<uint8_t, 32>{7})};
    try {
        (void)coderuntime::VerifySignedModule(bytes, {"Fuzz.dll", "FuzzPackage"}, keys);
    } catch (const coderuntime::SignatureException&) {
    }
    zelk::fuzz::Rejecting([&] {
        (void)zelk::client::plugins::hotfix::ContentPublicKeys::Parse(zelk::fuzz::AsText(data, size));
    });
    return 0;
}
