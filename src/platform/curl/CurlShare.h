// Connections kept from one transfer to the next across handles and threads: the package
// system's small requests (version, manifest, signature, chunk indexes) and its range
// requests each run on a handle of their own, often on a thread of their own, and without
// a common connection cache each opened a new connection (a round trip, and a TLS
// handshake on https) although the one before had just left one open to the same host.
//
//   CURL* easy = curl_easy_init();
//   curlsupport::CurlPolicy::ApplyTransferPolicy(easy, caFile);
//   curl_easy_setopt(easy, CURLOPT_SHARE, curlsupport::SharedConnections());
//
// curl reuses a kept connection only for the same host, port and TLS settings (the trusted
// certificates among them), and finds a connection the server closed before it sends on it.
//
// Thread affinity: any thread; the share locks itself for each use.
#pragma once

#include <curl/curl.h>

namespace curlsupport {

/// The process's one share of connections, DNS answers and TLS sessions, made at the first
/// call (which takes a reference on libcurl's global state that is never given back) and
/// kept until the process ends. Null when libcurl cannot start; a transfer then simply
/// shares nothing.
[[nodiscard]] CURLSH* SharedConnections();

}  // namespace curlsupport
