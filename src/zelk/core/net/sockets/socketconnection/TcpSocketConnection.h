// TcpSocketConnection: one established TCP connection carrying framed packets. Sends go
// through a queue so that one send is in flight and frames leave whole, in the order of
// the Send calls (frames that queued up meanwhile go out together in one gathering write).
// A Send is written at once on the caller's thread (the socket is non-blocking); what the
// socket does not take at once waits for room on the I/O thread. On the I/O thread (an
// answer from a receive callback) the send path then ends; on another thread it goes on
// from the I/O thread, so that the frames that thread sends until then queue and leave
// together in one write. Answers sent by the receive callbacks of one received batch
// leave together once the batch is delivered. Long runs
// of a package's bytes (NetPackageWriter::MinBorrowedRun or more, such as the Data of a
// large packet) are written from the package itself when the frame goes out at once, and
// copied only when it has to wait.
// One receive is in flight at a time, into a reused 10240-byte buffer (or, for the rest of
// a large frame, straight into the serializer's room for it). The arrays of sent frames
// are reused for the next frames.
//
//   auto connection = TcpSocketConnection::Create(std::move(socket), factory.CreateNetPackageSerializer());
//   connection->SetOnReceiveCallback([](const std::shared_ptr<INetPackage>& p) { ... });
//   connection->SetOnCloseCallback([] { ... });
//   connection->BeginReceive(&mainThreadDispatcher);
//   connection->Send(package);
//
// Thread affinity: Send, Close and the setters may be called from any thread. Completions run on
// the socket I/O thread. Packets, errors and the close are reported through the dispatcher
// given to BeginReceive (one posted job per received chunk, callbacks in order on that
// thread), or on the I/O thread without one. An error report always comes before the
// close report, and the close is reported once.
//
// Lifetime: the connection is held by its pending operations and reports, so a callback
// may capture a plain pointer to its connection. An open connection that its owner drops
// lives on until its peer closes; call Close. After Close, reports not yet delivered are
// dropped: once Close has returned, the connection posts nothing more to the dispatcher
// (which may then be destroyed) and no callback of it runs on the dispatcher's thread any
// more; without a dispatcher, a callback already running on the I/O thread may finish.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include <asio/ip/tcp.hpp>

#include "zelk/core/net/sockets/socketconnection/SocketConnection.h"

namespace zelk::core {

class TcpSocketConnection final : public SocketConnection,
                                  public std::enable_shared_from_this<TcpSocketConnection> {
    struct PassKey {};

public:
    /// Bytes one receive reads at most into the reused buffer.
    static constexpr int ReceiveBufferSize = 10240;
    /// Queued frames written together in one send, at most (the platform's gather limit).
    static constexpr std::size_t MaxFramesPerSend = 64;
    /// Arrays of sent frames kept for the next Sends to frame into, at most.
    static constexpr std::size_t MaxSpareFrames = 8;
    /// The memory of the arrays kept, in all, at most.
    static constexpr std::size_t MaxSpareBytes = std::size_t{128} * 1024;

    /// Takes over a connected socket: keep-alive on, Nagle's algorithm off, the remote end
    /// point read. Nothing is received before BeginReceive.
    static std::shared_ptr<TcpSocketConnection> Create(
        asio::ip::tcp::socket socket, std::unique_ptr<INetPackageSerializer> netPackageSerializer);
    /// For Create only (PassKey is private): a connection must be held by a shared_ptr.
    TcpSocketConnection(PassKey, asio::ip::tcp::socket socket,
                        std::unique_ptr<INetPackageSerializer> netPackageSerializer);
    ~TcpSocketConnection() override;

    /// Stores the dispatcher and starts receiving. Throws InvalidOperationException when
    /// called a second time.
    void BeginReceive(async::Dispatcher* syncContext = nullptr) override;
    /// Frames the packet on the caller's thread (a framing error is thrown to the caller)
    /// and sends or queues the frame. Ignored once the connection is closed or closing.
    void Send(const INetPackage& package) override;
    /// Closes once the frames already queued have been sent; later Sends are ignored. The
    /// close is not reported to OnCloseCallback.
    void Close() override;

private:
    using Frame = std::vector<std::uint8_t>;

    void StartReceive();
    /// `direct`: the bytes went into the serializer's ReceiveSpace, not _receiveBuffer.
    void OnReceived(const std::error_code& error, std::size_t count, bool direct);
    /// The send path, run by the owner of _isSending on its own thread (the caller of Send,
    /// the I/O thread once the socket has room, or the dispatcher's at the end of a hold):
    /// writes the batch, then the frames queued
    /// meanwhile, as far as the socket takes them without waiting; the rest waits for room
    /// (WaitUntilWritable). Failures are reported from the I/O thread. `fromQueue`: the
    /// batch is still to be taken from the queue.
    void WriteBatches(bool fromQueue = false);
    /// The send path for a frame that borrows runs of the package being sent (called by
    /// Send before it returns): one gathering write, and a copy of what the socket did not
    /// take, which then waits for room; then the frames queued meanwhile.
    void WriteBorrowed(Frame frame, const NetPackageWriter::BorrowedRuns& borrowed);
    /// One non-blocking write under the connection lock; `count` is 0 when the socket is
    /// full. False when the path ends: the socket is closed, or it failed (the failure is
    /// reported from the I/O thread).
    bool WriteSome(std::span<const asio::const_buffer> buffers, std::size_t& count);
    /// After a batch went out whole off the I/O thread: the path goes on from the I/O
    /// thread, so that what this thread sends until then queues and leaves in one write.
    /// Hands the path over: the caller touches nothing of it afterwards.
    void GoOnFromIoThread();
    /// An exception on the send path, reported from the I/O thread.
    void PostSendException(std::exception_ptr error);
    /// While a batch of received packets is delivered, Sends only queue their frames; the
    /// release writes them together.
    void HoldSends();
    void ReleaseSends();
    void WaitUntilWritable();
    void OnWritable(const std::error_code& error);
    /// A write failed (or took nothing): closes and reports, on the I/O thread.
    void OnSendFailed(const std::error_code& error);
    /// Drops what the socket took from the front of the batch's buffers.
    void ConsumeSent(std::size_t count);
    /// Moves the next queued frames into the batch; false when there are none (the send
    /// path ends) or a close marker came first (the connection is closed).
    bool TakeNextBatch();
    /// An array of a sent frame to frame into (empty when none is kept).
    Frame TakeSpareFrame();
    /// Keeps the arrays of the batch just sent, within the limits, and empties the batch.
    void KeepSpareFrames();
    /// Keeps one array for reuse, within the limits.
    void KeepSpareFrame(Frame frame);
    /// Under the spare lock: keeps `frame` (moved from) unless a limit is reached.
    bool KeepSpareFrameLocked(Frame& frame);

    /// Releases the socket and the queued frames. Returns false when already closed.
    bool CloseInternal();
    bool CloseInternalLocked();
    /// A completion's socket error or end of stream: closes and reports. Returns false
    /// when the completion carries neither and the path goes on.
    bool CloseOnCompletion(const std::error_code& error, std::size_t count, const char* errorPrefix);
    void CloseOnException(const char* prefix, const std::exception_ptr& error);

    void ReportPackages(std::vector<std::shared_ptr<INetPackage>> packages);
    void DeliverPackages(const std::vector<std::shared_ptr<INetPackage>>& packages);
    void ReportError(int errorId, std::string description);
    void ReportClose();
    /// Runs `job` through the dispatcher, or at once without one.
    void Report(std::function<void()> job);
    bool Suppressed() const { return _closedByOwner.load(std::memory_order_acquire); }

    // Connection lock: guards _socket while an operation starts or finishes and while closing.
    mutable std::mutex _connectionLock;
    std::optional<asio::ip::tcp::socket> _socket;
    /// _socket is set; written under the connection lock, read without it by completions.
    std::atomic<bool> _open{true};
    std::atomic<async::Dispatcher*> _syncContext{nullptr};
    bool _receiveStarted = false;
    std::array<std::uint8_t, ReceiveBufferSize> _receiveBuffer{};

    // Queue lock: guards the queue and the four flags. Taken after the connection lock, never before.
    std::mutex _queueLock;
    /// Frames waiting to be sent; an empty optional closes once the frames ahead are sent.
    std::deque<std::optional<Frame>> _sendPackageQueue;
    bool _isSending = false;
    /// Close() was called or the socket is closed: Sends are ignored.
    bool _sendClosed = false;
    /// Between HoldSends and ReleaseSends: Sends queue their frames.
    bool _holdSends = false;
    /// A Send during the hold took _isSending: the release runs the send path.
    bool _sendsHeld = false;

    /// The frames in flight and what of them is still unsent; touched only by the one send
    /// path that owns _isSending.
    std::vector<Frame> _sendingFrames;
    std::vector<asio::const_buffer> _sendBuffers;

    // Spare lock: a leaf lock guarding the arrays kept for reuse.
    std::mutex _spareLock;
    std::vector<Frame> _spareFrames;
    std::size_t _spareBytes = 0;

    // Report lock: a leaf lock held while a report is posted and while Close marks the
    // connection closed by its owner; nothing else is taken under it.
    std::mutex _reportLock;
    std::atomic<bool> _closedByOwner{false};
};

}  // namespace zelk::core
