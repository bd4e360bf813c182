// Runs the `openssl enc` command on files, so cipher output can be checked against an
// implementation outside our code. The command must be installed (scripts/setup.sh).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/ScratchDir.h"

namespace zelk::core::test {

/// `openssl enc <cipherArgs> [-d] -K <keyHex> -iv <ivHex>` over `input`; false when the
/// command fails. The result bytes go to `output`.
inline bool OpensslEnc(const std::string& cipherArgs, bool decrypt, const std::string& keyHex,
                       const std::string& ivHex, const std::vector<uint8_t>& input,
                       std::vector<uint8_t>& output) {
    ScratchDir dir;
    const std::string in = dir.File("in.bin");
    const std::string out = dir.File("out.bin");
    ScratchDir::WriteAll(in, std::string(input.begin(), input.end()));
    const std::string command = "openssl enc " + cipherArgs + (decrypt ? " -d" : "") + " -K " + keyHex +
                                " -iv " + ivHex + " -in '" + in + "' -out '" + out + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0)
        return false;
    output = ScratchDir::ReadAll(out);
    return true;
}

}  // namespace zelk::core::test
