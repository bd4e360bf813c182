// A check that bytes are a complete, well-formed shared library of this machine, run
// before the dynamic loader sees them: the loader trusts the image's own tables, and a
// segment past the end, a table address outside the loaded segments or a relocation into
// a read-only page makes it fault (or write where it must not) instead of failing the load.
// Only signed modules reach the loader, so this is depth behind the signature, and the
// guard of every fuzzed or damaged image.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace coderuntime::detail {

/// Empty when `bytes` is a 64-bit little-endian ELF shared object for this machine whose
/// program headers, section headers and loadable segments lie inside the bytes (loadable
/// segments in address order, not overlapping), with a dynamic section that lies in a
/// writable loaded segment and ends with its end marker, whose tables (strings, symbols,
/// hash tables, version tables, relocations, constructor arrays) each come with their
/// size where one exists, are named once and lie inside a loaded segment's file bytes,
/// whose strings end inside the string table, whose relocations (RELA, REL, PLT, RELR)
/// all write into writable segments (the RELRO range counts: it is read-only only after
/// relocation), and without text relocations. Otherwise the reason, naming the table.
std::optional<std::string> CheckElfImage(std::span<const uint8_t> bytes);

}  // namespace coderuntime::detail
