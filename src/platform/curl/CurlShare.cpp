#include "platform/curl/CurlShare.h"

#include <array>
#include <mutex>

namespace curlsupport {
namespace {

// One lock per kind of shared data, as libcurl asks: a transfer looking up its DNS answer
// never waits for another one taking a connection.
std::array<std::mutex, CURL_LOCK_DATA_LAST>& Locks() {
    static std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
    return locks;
}

void Lock(CURL*, curl_lock_data data, curl_lock_access, void*) {
    Locks()[static_cast<std::size_t>(data)].lock();
}

void Unlock(CURL*, curl_lock_data data, void*) {
    Locks()[static_cast<std::size_t>(data)].unlock();
}

CURLSH* MakeShare() {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        return nullptr;
    CURLSH* share = curl_share_init();
    if (share == nullptr)
        return nullptr;
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Lock);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Unlock);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    return share;
}

}  // namespace

CURLSH* SharedConnections() {
    // Never cleaned up: a handle of another static object may still use it at exit.
    static CURLSH* const share = MakeShare();
    return share;
}

}  // namespace curlsupport
