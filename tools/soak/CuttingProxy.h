// A TCP relay on 127.0.0.1 in front of one loopback server that cuts connections at random
// byte offsets of the server's answer stream: an orderly close, a reset (SO_LINGER 0), or
// a stall (nothing more is relayed until the client gives up). It also notes every request
// that passes (its path and the start of a "Range: bytes=N-" header), so the soak can tell
// what a run asked for.
//
// Thread affinity: one accepting thread per listening port and one thread per relayed connection,
// all owned by the proxy and joined by `Stop` (or the destructor). The public members are
// safe from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace zelk::soak {

struct RelayedRequest {
    std::string path;        // as in the request line, without the query
    int64_t rangeFrom = -1;  // the N of "Range: bytes=N-", else -1
};

struct ProxyFigures {
    uint64_t connections = 0;
    uint64_t cutsClosed = 0;
    uint64_t cutsReset = 0;
    uint64_t cutsStalled = 0;
    uint64_t bytesToClients = 0;
    uint64_t CutsInjected() const { return cutsClosed + cutsReset + cutsStalled; }
};

class CuttingProxy {
public:
    /// Listens on `listeners` free ports of 127.0.0.1 and relays to 127.0.0.1:`upstreamPort`.
    CuttingProxy(int upstreamPort, int listeners, uint64_t seed);
    ~CuttingProxy();
    CuttingProxy(const CuttingProxy&) = delete;
    CuttingProxy& operator=(const CuttingProxy&) = delete;

    const std::vector<int>& Ports() const { return _ports; }

    /// Connections opened from now on are cut after a random number of answer bytes: one
    /// in ten within the first 400 bytes (the headers), the others after an exponentially
    /// distributed count of mean `meanBytesBetweenCuts`; `stallShare` of the cuts stall
    /// instead of closing or resetting. 0 turns the cuts off.
    void SetCuts(double meanBytesBetweenCuts, double stallShare);
    /// The requests relayed since the last call.
    std::vector<RelayedRequest> TakeRequests();
    ProxyFigures Figures() const;
    void Stop();

private:
    struct Connection;
    void Accept(int listener);
    void Relay(Connection& connection);
    void Reap(bool all);
    int64_t DrawCutOffset(int* kind);

    int _upstreamPort;
    std::vector<int> _listeners;
    std::vector<int> _ports;
    std::vector<std::thread> _acceptors;
    std::atomic<bool> _stop{false};

    mutable std::mutex _mutex;  // guards everything below
    std::mt19937_64 _random;
    double _meanBytes = 0;
    double _stallShare = 0;
    std::vector<RelayedRequest> _requests;
    std::vector<std::unique_ptr<Connection>> _connections;
    ProxyFigures _figures;
};

}  // namespace zelk::soak
