// The framework interface this build of the host was made from: the framework version and
// the fingerprint of its public headers, as the build computed them. Supplementary
// metadata descriptors of hot-update code are checked against it.
#pragma once

#include "platform/coderuntime/MetadataDescriptor.h"

namespace zelk::client::plugins::hotfix {

/// The version ("1.0.0") and interface fingerprint (64 hex digits) of this build.
coderuntime::HostInterface FrameworkInterface();

}  // namespace zelk::client::plugins::hotfix
