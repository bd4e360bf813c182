// The decryptors on arbitrary cipher text: bad padding, short blocks and missing IVs are
// rejected with the framework's errors, never read out of bounds. The AES decryption into a
// caller's buffer (of a size the input picks) must agree with the vector form: the same
// bytes, or a rejection of both (a buffer too small aside).
#include <cstdlib>
#include <optional>
#include <vector>

#include "FuzzSupport.h"
#include "zelk/core/encryptors/DesEncryptor.h"
#include "zelk/core/utils/CodecUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> bytes(data, size);
    static zelk::core::DesEncryptor des("fuzzkey!", "fuzz-iv8");
    zelk::fuzz::Rejecting([&] { (void)des.Decrypt(bytes); });
    std::optional<std::vector<uint8_t>> viaVector;
    zelk::fuzz::Rejecting([&] { viaVector = zelk::core::CodecUtils::AESDecrypt(bytes, "fuzz password"); });
    const size_t room = size == 0 ? 0 : size - data[0] % (size + 1);
    std::vector<uint8_t> buffer(room);
    try {
        buffer.resize(zelk::core::CodecUtils::AESDecrypt(bytes, "fuzz password", buffer));
        if (!viaVector || buffer != *viaVector)
            std::abort();
    } catch (const zelk::core::ArgumentException&) {
        const bool tooSmall = viaVector && viaVector->size() > room;
        if (!tooSmall && size >= 16)
            std::abort();  // below 16 bytes both forms refuse the length
    } catch (const zelk::core::Exception&) {
        if (viaVector)
            std::abort();
    }
    return 0;
}
