// A bounded GET of a small file (version text, manifest, signature) into memory, on a
// short-lived worker thread; the task completes there and resumes its awaiter on the
// awaiter's dispatcher. A final 200 body over `maxBytes` after content decoding fails; the
// bodies of redirects and error answers are not kept and not counted.
#pragma once

#include <cstdint>
#include <string>

#include "async/Task.h"
#include "platform/assetpkg/FailureKind.h"

namespace assetpkg::detail {

struct FetchResult {
    bool Ok = false;
    long Status = 0;
    std::string Body;
    std::string Error;
    FailureKind Kind = FailureKind::None;  ///< Network, HttpStatus or TooLong when not Ok.
};

async::Task<FetchResult> FetchAsync(std::string url, int64_t maxBytes, int timeoutMs, std::string caFile);

}  // namespace assetpkg::detail
