#include "platform/coderuntime/detail/ElfImage.h"

#include <elf.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

namespace coderuntime::detail {
namespace {

#if defined(__x86_64__)
constexpr uint16_t kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr uint16_t kMachine = EM_AARCH64;
#else
#error "the code runtime knows the ELF machine of x86-64 and AArch64 only"
#endif

#ifndef DT_RELRSZ
constexpr int64_t DT_RELRSZ = 35;
constexpr int64_t DT_RELR = 36;
constexpr int64_t DT_RELRENT = 37;
#endif

bool Within(uint64_t offset, uint64_t size, uint64_t total) {
    // Subtracting after the first test avoids a sum that could wrap with huge 64-bit values from
    // the file. With total 100, offset 90 and size 20, it compares 20 with 10 and refuses.
    return offset <= total && size <= total - offset;
}

std::string Hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof(text), "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

template <typename T>
T Read(std::span<const uint8_t> bytes, uint64_t offset) {
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// The image as the loader will map it: its loadable segments in address order. The loader
// writes while it relocates into the writable ones only; the RELRO range lies inside a
// writable segment and is made read-only after relocation, so it counts as writable here.
struct Image {
    std::span<const uint8_t> bytes;
    std::vector<Elf64_Phdr> loads;

    // The segment whose file-backed part holds [address, address + size), or nullptr.
    const Elf64_Phdr* FileBacked(uint64_t address, uint64_t size) const {
        for (const Elf64_Phdr& segment : loads) {
            if (address >= segment.p_vaddr && Within(address - segment.p_vaddr, size, segment.p_filesz))
                return &segment;
        }
        return nullptr;
    }
    // The file offset of a file-backed address range, or nullopt.
    std::optional<uint64_t> Offset(uint64_t address, uint64_t size) const {
        const Elf64_Phdr* segment = FileBacked(address, size);
        if (segment == nullptr)
            return std::nullopt;
        return segment->p_offset + (address - segment->p_vaddr);
    }
    bool WritableAtRelocation(uint64_t address, uint64_t size) const {
        for (const Elf64_Phdr& segment : loads) {
            if ((segment.p_flags & PF_W) != 0 && address >= segment.p_vaddr &&
                Within(address - segment.p_vaddr, size, segment.p_memsz)) {
                return true;
            }
        }
        return false;
    }
};

std::optional<std::string> CheckSegments(const Elf64_Ehdr& header, Image& image) {
    const std::span<const uint8_t> bytes = image.bytes;
    bool dynamic = false;
    for (uint16_t i = 0; i < header.e_phnum; ++i) {
        const auto segment = Read<Elf64_Phdr>(bytes, header.e_phoff + i * sizeof(Elf64_Phdr));
        if (segment.p_type != PT_LOAD && segment.p_type != PT_DYNAMIC)
            continue;
        if (!Within(segment.p_offset, segment.p_filesz, bytes.size()))
            return "truncated: a segment past the end";
        if (segment.p_type == PT_DYNAMIC) {
            dynamic = true;
            continue;
        }
        if (segment.p_filesz > segment.p_memsz)
            return "malformed loadable segment";
        if (!Within(segment.p_vaddr, segment.p_memsz, ~uint64_t{0}))
            return "a loadable segment wraps around the address space";
        if (!image.loads.empty()) {
            const Elf64_Phdr& last = image.loads.back();
            if (segment.p_vaddr < last.p_vaddr + last.p_memsz)
                return "loadable segments overlap or are out of order";
        }
        image.loads.push_back(segment);
    }
    if (!dynamic)
        return "no dynamic segment";
    if (image.loads.empty())
        return "no loadable segment";
    return std::nullopt;
}

// One table the dynamic section names: where it starts and how many bytes it spans.
struct Table {
    const char* name;
    int64_t addressTag;
    int64_t sizeTag;  // 0: the size is not in the dynamic section
};

constexpr Table kTables[] = {
    {"DT_STRTAB", DT_STRTAB, DT_STRSZ},
    {"DT_RELA", DT_RELA, DT_RELASZ},
    {"DT_REL", DT_REL, DT_RELSZ},
    {"DT_JMPREL", DT_JMPREL, DT_PLTRELSZ},
    {"DT_INIT_ARRAY", DT_INIT_ARRAY, DT_INIT_ARRAYSZ},
    {"DT_FINI_ARRAY", DT_FINI_ARRAY, DT_FINI_ARRAYSZ},
    {"DT_PREINIT_ARRAY", DT_PREINIT_ARRAY, DT_PREINIT_ARRAYSZ},
    {"DT_RELR", DT_RELR, DT_RELRSZ},
    {"DT_SYMTAB", DT_SYMTAB, 0},
    {"DT_HASH", DT_HASH, 0},
    {"DT_GNU_HASH", DT_GNU_HASH, 0},
    {"DT_VERSYM", DT_VERSYM, 0},
    {"DT_VERNEED", DT_VERNEED, 0},
    {"DT_VERDEF", DT_VERDEF, 0},
};

// Tags whose value is a string table offset.
constexpr int64_t kStringTags[] = {DT_NEEDED, DT_SONAME, DT_RPATH, DT_RUNPATH};

std::optional<std::string> CheckRelocations(const Image& image, uint64_t offset, uint64_t size,
                                            uint64_t entrySize, const char* table) {
    if (entrySize == 0 || size % entrySize != 0)
        return std::string(table) + " is not a whole number of entries";
    for (uint64_t at = offset; at < offset + size; at += entrySize) {
        // r_offset leads both entry formats.
        const auto target = Read<Elf64_Addr>(image.bytes, at);
        if (!image.WritableAtRelocation(target, sizeof(Elf64_Addr))) {
            return std::string("a relocation of ") + table + " writes to " + Hex(target) +
                   ", outside the writable segments";
        }
    }
    return std::nullopt;
}

std::optional<std::string> CheckRelr(const Image& image, uint64_t offset, uint64_t size) {
    if (size % sizeof(Elf64_Addr) != 0)
        return "DT_RELR is not a whole number of entries";
    uint64_t base = 0;
    for (uint64_t at = offset; at < offset + size; at += sizeof(Elf64_Addr)) {
        const auto entry = Read<Elf64_Addr>(image.bytes, at);
        if ((entry & 1) == 0) {
            if (!image.WritableAtRelocation(entry, sizeof(Elf64_Addr)))
                return "a relocation of DT_RELR writes to " + Hex(entry) + ", outside the writable segments";
            base = entry + sizeof(Elf64_Addr);
            continue;
        }
        for (uint64_t bits = entry >> 1, i = 0; bits != 0; bits >>= 1, ++i) {
            const uint64_t target = base + i * sizeof(Elf64_Addr);
            if ((bits & 1) != 0 && !image.WritableAtRelocation(target, sizeof(Elf64_Addr)))
                return "a relocation of DT_RELR writes to " + Hex(target) + ", outside the writable segments";
        }
        base += 63 * sizeof(Elf64_Addr);
    }
    return std::nullopt;
}

std::optional<std::string> CheckDynamic(const Image& image, const Elf64_Phdr& dynamicSegment) {
    // The loader rewrites the dynamic section's addresses in place, before relocation.
    if (!image.WritableAtRelocation(dynamicSegment.p_vaddr, dynamicSegment.p_filesz) ||
        image.Offset(dynamicSegment.p_vaddr, dynamicSegment.p_filesz) != dynamicSegment.p_offset) {
        return "the dynamic section is not inside a writable loaded segment";
    }
    std::map<int64_t, uint64_t> values;
    std::vector<std::pair<int64_t, uint64_t>> strings;
    bool terminated = false;
    for (uint64_t at = 0; at + sizeof(Elf64_Dyn) <= dynamicSegment.p_filesz; at += sizeof(Elf64_Dyn)) {
        const auto entry = Read<Elf64_Dyn>(image.bytes, dynamicSegment.p_offset + at);
        if (entry.d_tag == DT_NULL) {
            terminated = true;
            break;
        }
        for (const int64_t tag : kStringTags) {
            if (entry.d_tag == tag)
                strings.emplace_back(entry.d_tag, entry.d_un.d_val);
        }
        if (entry.d_tag == DT_NEEDED)
            continue;  // the only tag that may repeat among those looked at here
        if (!values.emplace(entry.d_tag, entry.d_un.d_val).second) {
            for (const Table& table : kTables) {
                if (entry.d_tag == table.addressTag || entry.d_tag == table.sizeTag)
                    return std::string("the dynamic section names a table of ") + table.name + " twice";
            }
        }
    }
    if (!terminated)
        return "the dynamic section has no end marker";
    auto value = [&](int64_t tag) -> std::optional<uint64_t> {
        const auto it = values.find(tag);
        return it == values.end() ? std::nullopt : std::optional<uint64_t>(it->second);
    };

    std::map<int64_t, uint64_t> offsets;  // address tag -> file offset of its table
    for (const Table& table : kTables) {
        const auto address = value(table.addressTag);
        const auto size = table.sizeTag != 0 ? value(table.sizeTag) : std::optional<uint64_t>(1);
        if (!address && table.sizeTag != 0 && value(table.sizeTag))
            return std::string("the dynamic section gives the size of ") + table.name +
                   " but not its address";
        if (!address)
            continue;
        if (!size)
            return std::string("the dynamic section gives ") + table.name + " without its size";
        const auto offset = image.Offset(*address, *size);
        if (!offset) {
            return std::string(table.name) + " at " + Hex(*address) + " (" + std::to_string(*size) +
                   " bytes) lies outside the loaded segments";
        }
        offsets[table.addressTag] = *offset;
    }
    if (!value(DT_STRTAB) || !value(DT_SYMTAB))
        return "the dynamic section names no string table or no symbol table";
    if (value(DT_SYMENT).value_or(sizeof(Elf64_Sym)) != sizeof(Elf64_Sym))
        return "the symbol table's entries are not of this machine's size";

    // Strings the loader reads by offset must end inside the string table.
    const uint64_t strtab = offsets[DT_STRTAB];
    const uint64_t strsz = *value(DT_STRSZ);
    for (const auto& [tag, offset] : strings) {
        if (offset >= strsz ||
            std::memchr(image.bytes.data() + strtab + offset, 0, strsz - offset) == nullptr)
            return "a dynamic entry's string (tag " + std::to_string(tag) + ") lies outside the string table";
    }
    if (const auto hash = value(DT_HASH)) {
        const uint64_t at = offsets[DT_HASH];
        if (!image.Offset(*hash, 8))
            return "DT_HASH at " + Hex(*hash) + " lies outside the loaded segments";
        const auto buckets = Read<uint32_t>(image.bytes, at);
        const auto chains = Read<uint32_t>(image.bytes, at + 4);
        if (!image.Offset(*hash, 8 + 4 * (uint64_t{buckets} + chains)))
            return "DT_HASH's buckets and chains lie outside the loaded segments";
    }
    if (const auto hash = value(DT_GNU_HASH)) {
        const uint64_t at = offsets[DT_GNU_HASH];
        if (!image.Offset(*hash, 16))
            return "DT_GNU_HASH at " + Hex(*hash) + " lies outside the loaded segments";
        const auto buckets = Read<uint32_t>(image.bytes, at);
        const auto bloom = Read<uint32_t>(image.bytes, at + 8);
        if (!image.Offset(*hash, 16 + 8 * uint64_t{bloom} + 4 * uint64_t{buckets}))
            return "DT_GNU_HASH's bloom filter and buckets lie outside the loaded segments";
    }
    for (const int64_t code : {DT_INIT, DT_FINI}) {
        if (const auto address = value(code); address && !image.FileBacked(*address, 1)) {
            return std::string(code == DT_INIT ? "DT_INIT" : "DT_FINI") + " at " + Hex(*address) +
                   " lies outside the loaded segments";
        }
    }
    if ((value(DT_FLAGS).value_or(0) & DF_TEXTREL) != 0 || value(DT_TEXTREL))
        return "the image relocates its read-only segments (text relocations)";

    const struct {
        int64_t table, size, entry;
        const char* name;
    } relocationTables[] = {{DT_RELA, DT_RELASZ, DT_RELAENT, "DT_RELA"},
                            {DT_REL, DT_RELSZ, DT_RELENT, "DT_REL"}};
    for (const auto& table : relocationTables) {
        if (!value(table.table))
            continue;
        if (auto problem = CheckRelocations(image, offsets[table.table], *value(table.size),
                                            value(table.entry).value_or(0), table.name)) {
            return problem;
        }
    }
    if (value(DT_JMPREL)) {
        const uint64_t kind = value(DT_PLTREL).value_or(0);
        if (kind != DT_RELA && kind != DT_REL)
            return "DT_JMPREL without a DT_PLTREL of DT_RELA or DT_REL";
        const uint64_t entry = kind == DT_RELA ? sizeof(Elf64_Rela) : sizeof(Elf64_Rel);
        if (auto problem =
                CheckRelocations(image, offsets[DT_JMPREL], *value(DT_PLTRELSZ), entry, "DT_JMPREL"))
            return problem;
    }
    if (value(DT_RELR)) {
        if (value(DT_RELRENT).value_or(sizeof(Elf64_Addr)) != sizeof(Elf64_Addr))
            return "DT_RELR's entries are not of this machine's size";
        if (auto problem = CheckRelr(image, offsets[DT_RELR], *value(DT_RELRSZ)))
            return problem;
    }
    // The loader calls every entry of these arrays; they are filled by relocation.
    for (const int64_t tag : {DT_INIT_ARRAY, DT_FINI_ARRAY, DT_PREINIT_ARRAY}) {
        if (const auto address = value(tag); address && !image.WritableAtRelocation(*address, 0)) {
            return "an array of constructors or destructors (tag " + std::to_string(tag) +
                   ") lies outside the writable segments";
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> CheckElfImage(std::span<const uint8_t> bytes) {
    Elf64_Ehdr header;
    if (bytes.size() < sizeof(header))
        return "too short for an ELF header";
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
    Image image{bytes, {}};
    if (auto problem = CheckSegments(header, image))
        return problem;
    for (uint16_t i = 0; i < header.e_phnum; ++i) {
        const auto segment = Read<Elf64_Phdr>(bytes, header.e_phoff + i * sizeof(Elf64_Phdr));
        if (segment.p_type != PT_DYNAMIC)
            continue;
        if (auto problem = CheckDynamic(image, segment))
            return problem;
    }
    return std::nullopt;
}

}  // namespace coderuntime::detail
