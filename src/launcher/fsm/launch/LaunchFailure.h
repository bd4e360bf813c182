// Why a launch stopped at a failure panel, as a value: the panel's text, the support code
// the player can quote, the log line and the application's exit status all come from the
// kind, never from the text of an error. The kinds a player can tell apart:
//
//   Network              no usable answer (refused or cut connection, time-out, name lookup)
//   ServerRefused        a server answered, but with a refusal (a gateway code, code 0
//                        without data, an HTTP error status)
//   ContentNotVerified   the content does not verify (a refused signature, a rollback, an
//                        expired or malformed manifest, bytes that do not match their hash)
//   NotEnoughStorage     a write failed for lack of space (with the megabytes needed)
//   GameFilesIncomplete  the game's code or its entry cannot be loaded from the content
//   Unexpected           an error no launch step turned into one of the above
//
//   auto failure = LaunchFailure::FromPackage(result.Kind, result.Error);
//   panel.Content = failure.PanelText();      // built-in text of the language, with "(E-301)"
//
// Thread affinity: plain values; `PanelText` reads the globalizer (main thread).
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/assetpkg/FailureKind.h"
#include "zelk/plugins/hotfix/HotfixLoadException.h"

/// The kinds of a failed launch (see the file comment).
enum class LaunchFailureKind : int {
    None = 0,             ///< Nothing failed.
    Network,              ///< No usable answer from a server.
    ServerRefused,        ///< A server answered with a refusal.
    ContentNotVerified,   ///< Content that does not verify.
    NotEnoughStorage,     ///< A write failed for lack of space.
    GameFilesIncomplete,  ///< The game's code or entry cannot be loaded.
    Unexpected,           ///< Anything else.
};

/// A short stable name of `kind` ("network", "server-refused", ...), for logs.
std::string_view LaunchFailureKindName(LaunchFailureKind kind) noexcept;

struct LaunchFailure {
    LaunchFailureKind Kind = LaunchFailureKind::None;  ///< What the player is told.
    /// The support code's number: "E-" followed by it. The hundreds are the kind (1 network,
    /// 2 server refused, 3 not verified, 4 storage, 5 game files, 9 unexpected), the rest the
    /// cause within it (100: a failure whose layer gave no kind).
    int SupportCode = 0;
    /// The cause in the words of the failing layer, for the log (never shown, never matched).
    std::string Cause;
    /// The answer's code of a gateway that refused; shown after the support code.
    std::optional<int> ServerCode;
    /// NotEnoughStorage: the megabytes the download still needs (0 when unknown).
    int64_t MegabytesNeeded = 0;

    /// No usable answer from the gateway or a content server.
    static LaunchFailure Network(std::string cause);
    /// The gateway answered with `code` other than 0 (or with code 0 and no data: `code` 0).
    static LaunchFailure GatewayRefused(int code, std::string cause);
    /// A gateway answer that is not the documented form (not JSON, no code, bad data).
    static LaunchFailure GatewayAnswerUnreadable(std::string cause);
    /// A failed package operation of kind `kind`; `bytesLeft` is what the download still
    /// needs (for a full disk).
    static LaunchFailure FromPackage(assetpkg::FailureKind kind, std::string cause, int64_t bytesLeft = 0);
    /// The game's code could not be loaded or started (E-500).
    static LaunchFailure GameFiles(std::string cause);
    /// The hot-update loader's failure of kind `kind`: a missing module (E-501) or
    /// descriptor (E-503), a module built for another framework version (E-504), toolchain
    /// (E-505) or module ABI (E-506).
    static LaunchFailure GameFiles(zelk::client::plugins::hotfix::HotfixFailure kind, std::string cause);
    /// The content has no entry object for the game (E-507).
    static LaunchFailure MissingEntry(std::string cause);
    /// An error no step turned into a kind.
    static LaunchFailure Unexpected(std::string cause);

    /// "E-301", or "E-201/5" with a server code.
    std::string SupportCodeText() const;
    /// The panel's content: the kind's built-in text (of the current language) with the
    /// needed megabytes filled in, then the support code in parentheses.
    std::string PanelText() const;
    /// The launcher's exit status for a launch that ended at this failure (10..15).
    int ExitStatus() const;
};

/// Thrown by a launch step that cannot go on and has no retry of its own: the launch entry
/// shows the failure's one-button panel (the kind is carried, not read from the text).
class LaunchFailureError : public std::runtime_error {
public:
    /// The error of `failure`; its text is the failure's cause.
    explicit LaunchFailureError(LaunchFailure failure)
        : std::runtime_error(failure.Cause), _failure(std::move(failure)) {}
    /// The failure the step ended with.
    const LaunchFailure& Failure() const noexcept { return _failure; }

private:
    LaunchFailure _failure;
};
