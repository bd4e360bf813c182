// ZIP archives into the log upload's decompressor: lying sizes, Zip64 claims, bad
// compression data. Output is bounded by what really inflates, under a limit.
#include "FuzzSupport.h"
#include "zelk/client/core/log/LogService.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zelk::fuzz::Rejecting(
        [&] { (void)zelk::client::LogService::DecompressByteArray(std::span<const uint8_t>(data, size)); });
    return 0;
}
