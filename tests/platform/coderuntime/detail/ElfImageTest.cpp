/*
 * Checks that CheckElfImage accepts an untouched test module and refuses damaged copies of it,
 * with a reason that contains an expected phrase. A case wraps a fresh copy of the original bytes
 * in Editable, lets a small function patch program headers or dynamic entries in place, and hands
 * the patched bytes to the check. The last part sends one damaged image through
 * CodeRuntime::LoadModule and expects the same kind of reason inside a ModuleLoadException.
 */
#include "platform/coderuntime/detail/ElfImage.h"

#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/coderuntime/CodeRuntime.h"
#include "support/CodeModules.h"

namespace coderuntime::detail {
namespace {

// A real test module, opened for editing: its program headers and dynamic entries.
class Editable {
public:
    // The parameter hides the member and is empty after the move, so the body has to read
    // this->bytes. The header is a copy: later edits to the bytes don't change the table offset
    // and count used here.
    explicit Editable(std::vector<uint8_t> bytes) : bytes(std::move(bytes)) {
        std::memcpy(&_header, this->bytes.data(), sizeof(_header));
    }

    Elf64_Phdr* Segment(std::function<bool(const Elf64_Phdr&)> match) {
        for (uint16_t i = 0; i < _header.e_phnum; ++i) {
            // The cast comes before adding i, so i counts whole headers: i = 2 lies 112 bytes past
            // e_phoff. The pointer goes into bytes, so writing through it edits the image, and it
            // holds until the vector is resized.
            auto* segment = reinterpret_cast<Elf64_Phdr*>(bytes.data() + _header.e_phoff) + i;
            if (match(*segment))
                return segment;
        }
        ADD_FAILURE() << "the test module has no such segment";
        return nullptr;
    }
    // The first dynamic entry of `tag`.
    Elf64_Dyn* Dynamic(int64_t tag) {
        for (Elf64_Dyn* entry = FirstDynamic(); entry->d_tag != DT_NULL; ++entry) {
            if (entry->d_tag == tag)
                return entry;
        }
        ADD_FAILURE() << "the test module has no dynamic entry " << tag;
        // After the failure is recorded, callers still write through the result, so they get a
        // dummy entry instead of null.
        static Elf64_Dyn none{};
        return &none;
    }
    Elf64_Dyn* FirstDynamic() {
        const Elf64_Phdr* dynamic = Segment([](const Elf64_Phdr& s) { return s.p_type == PT_DYNAMIC; });
        // The bytes are the file, not a loaded image, so p_offset locates the section here, not
        // p_vaddr.
        return reinterpret_cast<Elf64_Dyn*>(bytes.data() + dynamic->p_offset);
    }
    const Elf64_Phdr& Code() {
        return *Segment([](const Elf64_Phdr& s) { return s.p_type == PT_LOAD && (s.p_flags & PF_X) != 0; });
    }
    Elf64_Phdr& Data() {
        return *Segment([](const Elf64_Phdr& s) { return s.p_type == PT_LOAD && (s.p_flags & PF_W) != 0; });
    }
    // The first relocation of DT_RELA, in the file.
    Elf64_Rela* FirstRelocation() {
        const uint64_t address = Dynamic(DT_RELA)->d_un.d_ptr;
        const Elf64_Phdr& holder = *Segment([&](const Elf64_Phdr& s) {
            return s.p_type == PT_LOAD && address >= s.p_vaddr && address < s.p_vaddr + s.p_filesz;
        });
        // DT_RELA holds a virtual address, which is turned into a file offset through the loaded
        // segment around it. With p_vaddr 0x2000 and p_offset 0x1000, address 0x2100 is found at
        // file offset 0x1100.
        return reinterpret_cast<Elf64_Rela*>(bytes.data() + holder.p_offset + (address - holder.p_vaddr));
    }

    std::vector<uint8_t> bytes;

private:
    Elf64_Ehdr _header;
};

// Each mutation would crash or corrupt the dynamic loader (or the process) if it were
// opened; the check in front of the loader refuses each with its reason.
TEST(ElfImage, ImagesTheLoaderWouldMishandleAreRefusedWithTheirReason) {
    const std::vector<uint8_t> original = test::TestModuleBytes("Tamper.A");
    // The baseline: if the unchanged module were refused, the refusals below would prove nothing
    // about their mutations.
    ASSERT_EQ(CheckElfImage(original), std::nullopt);

    // Several cases retag an entry instead of adding one, which keeps the section's size:
    // DT_SYMENT renamed to DT_STRSZ leaves two string table sizes. The DT_GNU_HASH address is
    // 0xfffffffffffffffb, so adding even 8 to it wraps around to 3.
    const struct {
        const char* what;
        std::function<void(Editable&)> mutate;
        const char* reason;
    } cases[] = {
        {"DT_STRTAB far outside the file",
         [](Editable& e) { e.Dynamic(DT_STRTAB)->d_un.d_ptr = 0x7fff00000000; },
         "DT_STRTAB at 0x7fff00000000"},
        {"DT_INIT_ARRAYSZ changed into another tag",
         [](Editable& e) { e.Dynamic(DT_INIT_ARRAYSZ)->d_tag = DT_SYMBOLIC; },
         "DT_INIT_ARRAY without its size"},
        {"the data segment marked read-only", [](Editable& e) { e.Data().p_flags &= ~PF_W; },
         "not inside a writable loaded segment"},
        {"a relocation into the code segment",
         [](Editable& e) { e.FirstRelocation()->r_offset = e.Code().p_vaddr + 16; },
         "outside the writable segments"},
        {"DT_RELASZ beyond the segment", [](Editable& e) { e.Dynamic(DT_RELASZ)->d_un.d_val = 1ull << 40; },
         "DT_RELA at"},
        {"a needed library's name past the string table",
         [](Editable& e) { e.Dynamic(DT_NEEDED)->d_un.d_val = e.Dynamic(DT_STRSZ)->d_un.d_val + 8; },
         "outside the string table"},
        {"constructors in the code segment",
         [](Editable& e) { e.Dynamic(DT_INIT_ARRAY)->d_un.d_ptr = e.Code().p_vaddr; },
         "constructors or destructors"},
        {"DT_GNU_HASH outside the file",
         [](Editable& e) { e.Dynamic(DT_GNU_HASH)->d_un.d_ptr = ~uint64_t{0} - 4; }, "DT_GNU_HASH"},
        {"a second string table", [](Editable& e) { e.Dynamic(DT_SYMENT)->d_tag = DT_STRSZ; }, "twice"},
        {"no end of the dynamic section",
         [](Editable& e) {
             Elf64_Dyn* entry = e.FirstDynamic();
             const Elf64_Phdr* dynamic =
                 e.Segment([](const Elf64_Phdr& s) { return s.p_type == PT_DYNAMIC; });
             // The loop is bounded by the segment's size because it removes the markers that
             // Dynamic stops at: 0x200 bytes hold 32 entries of 16 bytes. It replaces all DT_NULL
             // entries, since a single one left over would still end the section.
             for (uint64_t i = 0; i < dynamic->p_filesz / sizeof(Elf64_Dyn); ++i) {
                 if (entry[i].d_tag == DT_NULL)
                     entry[i].d_tag = DT_SYMBOLIC;
             }
         },
         "no end marker"},
        {"a text relocation flag", [](Editable& e) { e.Dynamic(DT_SYMENT)->d_tag = DT_TEXTREL; },
         "text relocations"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Editable image(original);
        c.mutate(image);
        const auto problem = CheckElfImage(image.bytes);
        // Without a problem there is no text to search, so the loop records the failure and goes
        // on to the next case.
        if (!problem) {
            ADD_FAILURE() << "accepted";
            continue;
        }
        EXPECT_NE(problem->find(c.reason), std::string::npos) << *problem;
    }

    // The loader's entry point says why, and opens nothing.
    Editable image(original);
    image.Dynamic(DT_STRTAB)->d_un.d_ptr = 0x7fff00000000;
    try {
        CodeRuntime::LoadModule(image.bytes);
        FAIL() << "loaded";
    } catch (const ModuleLoadException& e) {
        EXPECT_NE(std::string(e.what()).find("Module bytes refused: DT_STRTAB"), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(CodeRuntime::FindModule("Tamper.A"), nullptr);
}

}  // namespace
}  // namespace coderuntime::detail
