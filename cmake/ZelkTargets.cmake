# Common flags and the helpers that turn a source folder into a library or a test binary.

add_library(zelk_flags INTERFACE)
target_compile_options(zelk_flags INTERFACE -Wall -Wextra -Wno-unused-parameter -fno-semantic-interposition)
# (no interposition: calls inside a shared library bind locally and can inline)
if(ZELK_WERROR)
  target_compile_options(zelk_flags INTERFACE -Werror)
endif()
if(ZELK_SANITIZE)
  target_compile_options(zelk_flags INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                              -fno-sanitize-recover=undefined)
  target_link_options(zelk_flags INTERFACE -fsanitize=address,undefined)
endif()
if(ZELK_FUZZ)
  # Coverage for libFuzzer in every library; the fuzz targets add the fuzzer's main.
  target_compile_options(zelk_flags INTERFACE -fsanitize=fuzzer-no-link,address,undefined
                                              -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(zelk_flags INTERFACE -fsanitize=address,undefined)
endif()
if(ZELK_TSAN)
  target_compile_options(zelk_flags INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  # GCC says, for the fences inside asio and the standard library's atomic shared_ptr,
  # that ThreadSanitizer does not model atomic_thread_fence; nothing of ours uses one.
  target_compile_options(zelk_flags INTERFACE $<$<CXX_COMPILER_ID:GNU>:-Wno-tsan>)
  target_link_options(zelk_flags INTERFACE -fsanitize=thread)
endif()
# Stack traces of exceptions resolve names through the dynamic symbol table.
target_link_options(zelk_flags INTERFACE -rdynamic)

# zelk_library(<name> <folder> DEPS ... [EXCLUDE <subfolder>...]): a shared library of every
# .cpp below <folder> except those below the EXCLUDE subfolders (built as libraries of their
# own). A folder without sources yet gives an interface library, so layers can be declared early.
# Every library joins the installed SDK as zelk::<name without "zelk_"> (ZelkSdk.cmake);
# the build's own flags (warnings, sanitizers) stay inside this build.
function(zelk_library name dir)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp)
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${PROJECT_SOURCE_DIR}/${dir}/${excluded}/")
  endforeach()
  set(includes $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/src> $<INSTALL_INTERFACE:include>)
  if(sources)
    add_library(${name} SHARED ${sources})
    target_include_directories(${name} PUBLIC ${includes})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} $<BUILD_INTERFACE:zelk_flags>)
    set_target_properties(${name} PROPERTIES INSTALL_RPATH "$ORIGIN")
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${includes})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS} $<BUILD_INTERFACE:zelk_flags>)
  endif()
  string(REGEX REPLACE "^zelk_" "" export_name ${name})
  set_target_properties(${name} PROPERTIES EXPORT_NAME ${export_name})
  add_library(zelk::${export_name} ALIAS ${name})
  set_property(GLOBAL APPEND PROPERTY ZELK_LIBRARIES ${name})
endfunction()
