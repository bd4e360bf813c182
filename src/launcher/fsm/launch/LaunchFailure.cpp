#include "launcher/fsm/launch/LaunchFailure.h"

#include <utility>

#include "launcher/fsm/launch/detail/LaunchTexts.h"
#include "zelk/plugins/globalization/BuildinTextId.h"

using assetpkg::FailureKind;
using zelk::client::plugins::globalization::BuildinTextId;

namespace {

constexpr int64_t kMegabyte = 1'048'576;

LaunchFailure Make(LaunchFailureKind kind, int code, std::string cause) {
    LaunchFailure failure;
    failure.Kind = kind;
    failure.SupportCode = code;
    failure.Cause = std::move(cause);
    return failure;
}

int TextOf(LaunchFailureKind kind) {
    switch (kind) {
        case LaunchFailureKind::Network:
            return BuildinTextId::NetworkError;
        case LaunchFailureKind::ServerRefused:
            return BuildinTextId::ServerRefused;
        case LaunchFailureKind::ContentNotVerified:
            return BuildinTextId::ContentNotVerified;
        case LaunchFailureKind::NotEnoughStorage:
            return BuildinTextId::NotEnoughStorage;
        case LaunchFailureKind::GameFilesIncomplete:
            return BuildinTextId::GameFilesIncomplete;
        case LaunchFailureKind::None:
        case LaunchFailureKind::Unexpected:
            break;
    }
    return BuildinTextId::LaunchFailed;
}

}  // namespace

std::string_view LaunchFailureKindName(LaunchFailureKind kind) noexcept {
    switch (kind) {
        case LaunchFailureKind::None:
            return "none";
        case LaunchFailureKind::Network:
            return "network";
        case LaunchFailureKind::ServerRefused:
            return "server-refused";
        case LaunchFailureKind::ContentNotVerified:
            return "content-not-verified";
        case LaunchFailureKind::NotEnoughStorage:
            return "not-enough-storage";
        case LaunchFailureKind::GameFilesIncomplete:
            return "game-files-incomplete";
        case LaunchFailureKind::Unexpected:
            return "unexpected";
    }
    return "unexpected";
}

LaunchFailure LaunchFailure::Network(std::string cause) {
    return Make(LaunchFailureKind::Network, 101, std::move(cause));
}

LaunchFailure LaunchFailure::GatewayRefused(int code, std::string cause) {
    LaunchFailure failure = Make(LaunchFailureKind::ServerRefused, code == 0 ? 202 : 201, std::move(cause));
    failure.ServerCode = code;
    return failure;
}

LaunchFailure LaunchFailure::GatewayAnswerUnreadable(std::string cause) {
    return Make(LaunchFailureKind::ServerRefused, 203, std::move(cause));
}

LaunchFailure LaunchFailure::FromPackage(FailureKind kind, std::string cause, int64_t bytesLeft) {
    using K = LaunchFailureKind;
    switch (kind) {
        case FailureKind::Network:
            return Make(K::Network, 101, std::move(cause));
        case FailureKind::Stalled:
            return Make(K::Network, 102, std::move(cause));
        case FailureKind::TooSlow:
            return Make(K::Network, 103, std::move(cause));
        case FailureKind::HttpStatus:
            return Make(K::ServerRefused, 204, std::move(cause));
        case FailureKind::NotFound:
            return Make(K::ServerRefused, 205, std::move(cause));
        case FailureKind::RefusedSignature:
            return Make(K::ContentNotVerified, 301, std::move(cause));
        case FailureKind::Rollback:
            return Make(K::ContentNotVerified, 302, std::move(cause));
        case FailureKind::Expired:
            return Make(K::ContentNotVerified, 303, std::move(cause));
        case FailureKind::BadManifest:
            return Make(K::ContentNotVerified, 304, std::move(cause));
        case FailureKind::HashMismatch:
            return Make(K::ContentNotVerified, 305, std::move(cause));
        case FailureKind::TooLong:
            return Make(K::ContentNotVerified, 306, std::move(cause));
        case FailureKind::BadBundle:
            return Make(K::ContentNotVerified, 307, std::move(cause));
        case FailureKind::DiskFull: {
            LaunchFailure failure = Make(K::NotEnoughStorage, 401, std::move(cause));
            failure.MegabytesNeeded = bytesLeft > 0 ? (bytesLeft + kMegabyte - 1) / kMegabyte : 0;
            return failure;
        }
        case FailureKind::DiskError:
            return Make(K::GameFilesIncomplete, 402, std::move(cause));
        case FailureKind::Activation:
            return Make(K::GameFilesIncomplete, 403, std::move(cause));
        case FailureKind::NotInitialized:
            return Make(K::GameFilesIncomplete, 502, std::move(cause));
        case FailureKind::None:
            // A failure whose layer did not say its kind yet: what a player can still do
            // about it is check the connection and retry.
            return Make(K::Network, 100, std::move(cause));
        case FailureKind::Cancelled:
            break;
    }
    return Make(K::Unexpected, 901, std::move(cause));
}

LaunchFailure LaunchFailure::GameFiles(std::string cause) {
    return Make(LaunchFailureKind::GameFilesIncomplete, 500, std::move(cause));
}

LaunchFailure LaunchFailure::GameFiles(zelk::client::plugins::hotfix::HotfixFailure kind, std::string cause) {
    using zelk::client::plugins::hotfix::HotfixFailure;
    int code = 500;
    switch (kind) {
        case HotfixFailure::MissingModule:
            code = 501;
            break;
        case HotfixFailure::MissingDescriptor:
            code = 503;
            break;
        case HotfixFailure::FrameworkMismatch:
            code = 504;
            break;
        case HotfixFailure::ToolchainMismatch:
            code = 505;
            break;
        case HotfixFailure::AbiMismatch:
            code = 506;
            break;
    }
    return Make(LaunchFailureKind::GameFilesIncomplete, code, std::move(cause));
}

LaunchFailure LaunchFailure::MissingEntry(std::string cause) {
    return Make(LaunchFailureKind::GameFilesIncomplete, 507, std::move(cause));
}

LaunchFailure LaunchFailure::Unexpected(std::string cause) {
    return Make(LaunchFailureKind::Unexpected, 901, std::move(cause));
}

std::string LaunchFailure::SupportCodeText() const {
    // Built piece by piece: GCC 12's -Wrestrict misfires on a literal plus a temporary string.
    std::string text = "E-";
    text += std::to_string(SupportCode);
    if (ServerCode) {
        text += '/';
        text += std::to_string(*ServerCode);
    }
    return text;
}

std::string LaunchFailure::PanelText() const {
    std::string text = launch_detail::BuildinText(TextOf(Kind));
    if (Kind == LaunchFailureKind::NotEnoughStorage)
        text = launch_detail::FormatText(text, std::to_string(MegabytesNeeded > 0 ? MegabytesNeeded : 1));
    return text + "(" + SupportCodeText() + ")";
}

int LaunchFailure::ExitStatus() const {
    switch (Kind) {
        case LaunchFailureKind::Network:
            return 10;
        case LaunchFailureKind::ServerRefused:
            return 11;
        case LaunchFailureKind::ContentNotVerified:
            return 12;
        case LaunchFailureKind::NotEnoughStorage:
            return 13;
        case LaunchFailureKind::GameFilesIncomplete:
            return 14;
        case LaunchFailureKind::None:
        case LaunchFailureKind::Unexpected:
            break;
    }
    return 15;
}
