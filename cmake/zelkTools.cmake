# Helpers of the installed zelk package for game teams' hot-update builds.

# zelk_add_hotfix_module(<name> SOURCES <files...> [LIBRARIES <targets...>] [OUTPUT_DIRECTORY <dir>])
# A hot-update code module: a shared library named "<name>.dll" (the name its asset
# "Assembly/<name>.dll.bytes" carries) that links the framework and exports its entry
# function (CODERUNTIME_MODULE in one of its sources), stamped with this package's framework
# version (a host of another version refuses it by name). Symbols keep default visibility on
# purpose: the module's copies of the framework's template statics (the module singletons'
# slots, ...) must bind to the host's one copy at load time, which hidden symbols would not.
function(zelk_add_hotfix_module name)
  cmake_parse_arguments(ARG "" "OUTPUT_DIRECTORY" "SOURCES;LIBRARIES" ${ARGN})
  add_library(${name} MODULE ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".dll" CXX_STANDARD 20 CXX_STANDARD_REQUIRED ON)
  if(ARG_OUTPUT_DIRECTORY)
    set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIRECTORY})
  endif()
  target_link_libraries(${name} PRIVATE zelk::client zelk::coderuntime ${ARG_LIBRARIES})
  target_compile_definitions(${name} PRIVATE CODERUNTIME_MODULE_FRAMEWORK="${ZELK_FRAMEWORK_VERSION}")
endfunction()

# zelk_add_metadata_descriptors(DESTINATION <dir> NAMES <file names...>)
# Writes one supplementary metadata descriptor per name into <dir>/<name>: this package's
# framework version and interface fingerprint, in the format the code runtime reads.
function(zelk_add_metadata_descriptors)
  cmake_parse_arguments(ARG "" "DESTINATION" "NAMES" ${ARGN})
  foreach(name IN LISTS ARG_NAMES)
    file(WRITE ${ARG_DESTINATION}/${name}
         "zelk-metadata 1\nassembly: ${name}\nframework: ${ZELK_FRAMEWORK_VERSION}\nfingerprint: ${ZELK_INTERFACE_FINGERPRINT}\n")
  endforeach()
endfunction()
