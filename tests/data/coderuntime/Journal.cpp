/*
 * Keeps one list behind a mutex, so writers on several threads do not collide, and hands readers a
 * copy.
 */
#include "Journal.h"

#include <mutex>

namespace testjournal {
namespace {
std::mutex mutex;
std::vector<std::string> entries;
}  // namespace

void Write(std::string entry) {
    std::lock_guard lock(mutex);
    entries.push_back(std::move(entry));
}

std::vector<std::string> Entries() {
    std::lock_guard lock(mutex);
    return entries;
}

void Clear() {
    std::lock_guard lock(mutex);
    entries.clear();
}

}  // namespace testjournal
