// A shared library without an entry function of its own, although a library it depends on
// exports one: the loader must not take the dependency's entry for this library's.
#include "Journal.h"

extern "C" const void* coderuntime_module_entry(void);

__attribute__((visibility("default"))) const void* NoEntryTouch() {
    return coderuntime_module_entry();
}
