// `DemangledName`: the readable C++ name of a type or symbol ("std::runtime_error" for
// "St13runtime_error"), for messages and logs. It sits in the bottom layer so that every
// layer above (the code runtime's argument errors, the engine log's exception lines, the
// framework's cast errors and stack traces) prints names the same way.
//
//   async::DemangledName(typeid(error))   // "std::out_of_range"
//
// Thread affinity: any thread.
#pragma once

#include <string>
#include <typeinfo>
#include <vector>

namespace async {

/// The demangled form of the mangled name `mangled`; `mangled` itself when it does not
/// demangle (a C symbol, a name of another scheme).
std::string DemangledName(const char* mangled);

/// The demangled name of `type` (DemangledName(type.name())).
std::string DemangledName(const std::type_info& type);

/// The calling thread's stack, innermost first, one readable name a frame (the demangled
/// symbol, else the file of its library, else "?"), without this function's own frame and
/// the `skip` frames below it; at most 48 frames.
std::vector<std::string> StackFrameNames(int skip);

}  // namespace async
