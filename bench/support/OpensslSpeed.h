// The baseline of cipher benchmarks: bytes per second of `openssl speed` for a cipher and
// direction, measured when first asked (16 KB blocks, one second) and kept for the run.
//
//   double desDecrypt = bench::OpensslSpeed("-decrypt " + bench::kDesSpeedArgs);
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace bench {

/// `openssl speed` arguments of DES-CBC (on OpenSSL 3's legacy provider).
inline const std::string kDesSpeedArgs = "-evp des-cbc -provider legacy -provider default";

/// Bytes per second of `openssl speed <args>` (the last field of its machine-readable
/// "+F:" line); 0 when openssl could not be run. Cached per argument text.
inline double OpensslSpeed(const std::string& args) {
    static std::vector<std::pair<std::string, double>> cache;
    for (const auto& [key, value] : cache) {
        if (key == args)
            return value;
    }
    const std::string command = "openssl speed " + args + " -bytes 16384 -seconds 1 -mr 2>/dev/null";
    double rate = 0;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, pipe) != nullptr) {
            const std::string text(line);
            if (text.rfind("+F:", 0) == 0)
                rate = std::atof(text.substr(text.rfind(':') + 1).c_str());
        }
        ::pclose(pipe);
    }
    cache.emplace_back(args, rate);
    return rate;
}

}  // namespace bench
