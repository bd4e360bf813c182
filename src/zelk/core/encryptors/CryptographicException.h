// The error of the cipher and digest primitives: a bad key or IV size, a cipher text whose
// length or padding is wrong, a failure inside the crypto library. Thrown by `CodecUtils`
// and by the encryptors; callers that accept outside cipher text catch it.
#pragma once

#include "zelk/core/base/Exception.h"

namespace zelk::core {

ZELK_DECLARE_EXCEPTION(CryptographicException, Exception);

}  // namespace zelk::core
