/*
 * Checks an image from the outside in and returns the reason for the first test it fails, or
 * nullopt when it passes them all. The fixed header comes first, then the bounds of the two header
 * tables, then the segments, because each stage relies on fields or ranges the one before has
 * checked.
 */
#include "platform/coderuntime/detail/ElfImage.h"

#include <elf.h>

#include <cstring>

namespace coderuntime::detail {
namespace {

#if defined(__x86_64__)
constexpr uint16_t kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr uint16_t kMachine = EM_AARCH64;
#else
#error "the code runtime knows the ELF machine of x86-64 and AArch64 only"
#endif

bool Within(uint64_t offset, uint64_t size, uint64_t total) {
    // Subtracting after the first test avoids a sum that could wrap with huge 64-bit values from
    // the file. With total 100, offset 90 and size 20, it compares 20 with 10 and refuses.
    return offset <= total && size <= total - offset;
}

}  // namespace

std::optional<std::string> CheckElfImage(std::span<const uint8_t> bytes) {
    Elf64_Ehdr header;
    if (bytes.size() < sizeof(header))
        return "too short for an ELF header";
    // Copied rather than cast, since the span promises no alignment for the struct.
    std::memcpy(&header, bytes.data(), sizeof(header));
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
        return "not an ELF image";
    if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB) {
        return "not a 64-bit little-endian ELF image";
    }
    if (header.e_type != ET_DYN)
        return "not a shared library";
    if (header.e_machine != kMachine)
        return "built for another machine";
    if (header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phnum == 0)
        return "malformed program headers";
    if (!Within(header.e_phoff, uint64_t{header.e_phnum} * sizeof(Elf64_Phdr), bytes.size())) {
        return "truncated: program headers past the end";
    }
    // The linker writes the section headers last: an image cut short loses them first.
    if (header.e_shnum != 0 &&
        (header.e_shentsize != sizeof(Elf64_Shdr) ||
         !Within(header.e_shoff, uint64_t{header.e_shnum} * sizeof(Elf64_Shdr), bytes.size()))) {
        return "truncated: section headers past the end";
    }
    bool dynamic = false;
    for (uint16_t i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment;
        std::memcpy(&segment, bytes.data() + header.e_phoff + i * sizeof(Elf64_Phdr), sizeof(segment));
        // Other segment kinds are skipped unchecked, so an odd range in one of them does not
        // reject the image.
        if (segment.p_type != PT_LOAD && segment.p_type != PT_DYNAMIC)
            continue;
        if (!Within(segment.p_offset, segment.p_filesz, bytes.size()))
            return "truncated: a segment past the end";
        // A segment may be larger in memory than in the file (zero-filled data), never the
        // reverse.
        if (segment.p_type == PT_LOAD && segment.p_filesz > segment.p_memsz)
            return "malformed loadable segment";
        dynamic = dynamic || segment.p_type == PT_DYNAMIC;
    }
    if (!dynamic)
        return "no dynamic segment";
    return std::nullopt;
}

}  // namespace coderuntime::detail
