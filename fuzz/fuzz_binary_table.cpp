// The binary table format into typed records (numbers, text, lists, nested lists, dictionaries).
#include "FuzzSupport.h"
#include "zelk/core/gameconfig/gameconfigparser/BinaryGameConfigParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zelk::fuzz::Rejecting([&] {
        (void)zelk::core::BinaryGameConfigParser().Parse<zelk::fuzz::FuzzRecord>(
            std::span<const uint8_t>(data, size));
    });
    return 0;
}
