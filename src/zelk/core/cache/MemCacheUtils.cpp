/*
 * Owns the shared cache as a function-local static, whose initialisation is thread-safe.
 */
#include "zelk/core/cache/MemCacheUtils.h"

namespace zelk::core {

MemCache& MemCacheUtils::Cache() {
    static MemCache cache;
    return cache;
}

}  // namespace zelk::core
