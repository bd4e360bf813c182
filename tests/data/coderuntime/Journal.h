// A process-wide list of what test modules did, shared by the modules and the tests that
// load them (both link this one library).
#pragma once

#include <string>
#include <vector>

namespace testjournal {

__attribute__((visibility("default"))) void Write(std::string entry);
__attribute__((visibility("default"))) std::vector<std::string> Entries();
__attribute__((visibility("default"))) void Clear();

}  // namespace testjournal
