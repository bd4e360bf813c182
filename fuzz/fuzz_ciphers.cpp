// The decryptors on arbitrary cipher text: bad padding, short blocks and missing IVs are
// rejected with the framework's errors, never read out of bounds.
#include "FuzzSupport.h"
#include "zelk/core/encryptors/DesEncryptor.h"
#include "zelk/core/utils/CodecUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> bytes(data, size);
    static zelk::core::DesEncryptor des("fuzzkey!", "fuzz-iv8");
    zelk::fuzz::Rejecting([&] { (void)des.Decrypt(bytes); });
    zelk::fuzz::Rejecting([&] { (void)zelk::core::CodecUtils::AESDecrypt(bytes, "fuzz password"); });
    return 0;
}
