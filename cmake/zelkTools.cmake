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

# zelk_add_content_package(<target> MODULES <module targets...> CONTENT <dir> BUILTIN <dir>
#                          [METADATA <names...>] [BUNDLE_RULES <file>] [PACKAGE <name>]
#                          [OUTPUT <dir>] [BUILTIN_OUTPUT <dir>] [KEY_DIR <dir>]
#                          [PACK_ARGS <zelk-pack flags...>])
# The game's content as a build step (part of the default build):
#  - the development signing key pair in KEY_DIR (default <build>/keys), made by
#    `zelk-pack keygen` on the first build and kept after (content signed with it must go
#    on verifying);
#  - BUILTIN (build settings, Resources/) copied to BUILTIN_OUTPUT (default
#    <build>/builtin), the public key written into its BuildSettings.json as
#    "ContentPublicKeys": the folder zelk-launcher --builtin-path reads;
#  - the modules (hot-update modules of zelk_add_hotfix_module, in load order: the list
#    the manifest records), the metadata descriptors (default: ZELK_METADATA_DESCRIPTORS,
#    the framework's) and every file below CONTENT packed by zelk-pack into OUTPUT
#    (default <build>/package), the folder a content server serves: each module and
#    descriptor in a bundle of its own, the content's first-level folders cut by the
#    rules file BUNDLE_RULES (zelk-pack --bundle-rules; default: a bundle a folder). A new version
#    (a digest of every input) whenever an input changed; nothing is packed otherwise.
# Also writes <build>/zelk-project.json, what zelk-dev reads to serve, launch and watch.
function(zelk_add_content_package target)
  cmake_parse_arguments(ARG "" "CONTENT;BUILTIN;BUNDLE_RULES;PACKAGE;OUTPUT;BUILTIN_OUTPUT;KEY_DIR" "MODULES;METADATA;PACK_ARGS"
                        ${ARGN})
  foreach(required IN ITEMS MODULES CONTENT BUILTIN)
    if(NOT ARG_${required})
      message(FATAL_ERROR "zelk_add_content_package(${target}): ${required} is required")
    endif()
  endforeach()
  if(NOT EXISTS ${ARG_BUILTIN}/BuildSettings.json)
    message(FATAL_ERROR "zelk_add_content_package(${target}): ${ARG_BUILTIN} holds no BuildSettings.json")
  endif()
  if(NOT ARG_PACKAGE)
    set(ARG_PACKAGE DefaultPackage)
  endif()
  if(NOT ARG_OUTPUT)
    set(ARG_OUTPUT ${CMAKE_BINARY_DIR}/package)
  endif()
  if(NOT ARG_BUILTIN_OUTPUT)
    set(ARG_BUILTIN_OUTPUT ${CMAKE_BINARY_DIR}/builtin)
  endif()
  if(NOT ARG_KEY_DIR)
    set(ARG_KEY_DIR ${CMAKE_BINARY_DIR}/keys)
  endif()
  if(NOT DEFINED ARG_METADATA)
    set(ARG_METADATA ${ZELK_METADATA_DESCRIPTORS})
  endif()
  set(key ${ARG_KEY_DIR}/content-signing.key)
  set(pub ${ARG_KEY_DIR}/content-signing.pub)
  add_custom_command(OUTPUT ${key} ${pub}
                     COMMAND sh -c "if [ -f '${key}' ] && [ -f '${pub}' ]; then touch '${key}' '${pub}'; else '$<TARGET_FILE:zelk::pack>' keygen --out '${ARG_KEY_DIR}'; fi"
                     VERBATIM
                     COMMENT "zelk-pack: the development signing key (${ARG_KEY_DIR})")

  set(metadata_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}-metadata)
  zelk_add_metadata_descriptors(DESTINATION ${metadata_dir} NAMES ${ARG_METADATA})
  # The inputs as a file of their own (module paths are known at generation time only).
  set(inputs "set(CODE)\nset(METADATA)\nset(ARGS)\n")
  set(module_files "")
  foreach(module IN LISTS ARG_MODULES)
    string(APPEND inputs "list(APPEND CODE [==[$<TARGET_FILE_NAME:${module}>=$<TARGET_FILE:${module}>]==])\n")
    list(APPEND module_files $<TARGET_FILE:${module}>)
  endforeach()
  foreach(name IN LISTS ARG_METADATA)
    string(APPEND inputs "list(APPEND METADATA [==[${name}=${metadata_dir}/${name}]==])\n")
  endforeach()
  set(rules_file "")
  if(ARG_BUNDLE_RULES)
    get_filename_component(rules_file ${ARG_BUNDLE_RULES} ABSOLUTE)
    string(APPEND inputs "set(BUNDLE_RULES [==[${rules_file}]==])\n")
  endif()
  foreach(arg IN LISTS ARG_PACK_ARGS)
    string(APPEND inputs "list(APPEND ARGS [==[${arg}]==])\n")
  endforeach()
  set(inputs_file ${CMAKE_CURRENT_BINARY_DIR}/${target}-inputs.cmake)
  file(GENERATE OUTPUT ${inputs_file} CONTENT "${inputs}")

  add_custom_target(${target} ALL
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${ARG_BUILTIN} -DDEST=${ARG_BUILTIN_OUTPUT} -DPUBLIC_KEY_FILE=${pub}
            -P ${ZELK_PACKAGE_SCRIPTS}/ZelkBuiltin.cmake
    COMMAND ${CMAKE_COMMAND} -DPACK=$<TARGET_FILE:zelk::pack> -DCONTENT=${ARG_CONTENT} -DOUT=${ARG_OUTPUT}
            -DKEY=${key} -DSETTINGS=${ARG_BUILTIN}/BuildSettings.json -DPACKAGE=${ARG_PACKAGE} -DINPUTS=${inputs_file}
            -P ${ZELK_PACKAGE_SCRIPTS}/ZelkPackage.cmake
    DEPENDS ${key} ${pub} ${module_files} ${inputs_file} ${rules_file}
    COMMENT "Packing ${ARG_CONTENT} and the modules into ${ARG_OUTPUT}"
    VERBATIM)
  add_dependencies(${target} ${ARG_MODULES})
  set_target_properties(${target} PROPERTIES ZELK_PACKAGE_DIR ${ARG_OUTPUT} ZELK_BUILTIN_DIR ${ARG_BUILTIN_OUTPUT})

  set(project_file "{}")
  foreach(field IN ITEMS source:CMAKE_SOURCE_DIR build:CMAKE_BINARY_DIR package:ARG_OUTPUT package_name:ARG_PACKAGE
                         builtin:ARG_BUILTIN_OUTPUT content:ARG_CONTENT builtin_source:ARG_BUILTIN)
    string(REPLACE ":" ";" field ${field})
    list(GET field 0 key)
    list(GET field 1 variable)
    string(REPLACE "\\" "\\\\" value "${${variable}}")
    string(REPLACE "\"" "\\\"" value "${value}")
    string(JSON project_file SET "${project_file}" ${key} "\"${value}\"")
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/zelk-project.json "${project_file}\n")
endfunction()

# zelk_add_run_target(<target> PACKAGE <content package target> [ARGS <zelk-launcher flags...>])
# `cmake --build <build> --target <target>`: builds the content package, then zelk-dev
# --once serves it with zelk-devserver on a free loopback port and runs zelk-launcher on
# it (data folder <build>/run/data) until the game quits.
function(zelk_add_run_target target)
  cmake_parse_arguments(ARG "" "PACKAGE" "ARGS" ${ARGN})
  if(NOT ARG_PACKAGE)
    message(FATAL_ERROR "zelk_add_run_target(${target}): PACKAGE is required")
  endif()
  add_custom_target(${target}
    COMMAND ${ZELK_DEV_COMMAND} --once --no-build --build ${CMAKE_BINARY_DIR} -- ${ARG_ARGS}
    USES_TERMINAL
    COMMENT "Serving and launching ${PROJECT_NAME}"
    VERBATIM)
  add_dependencies(${target} ${ARG_PACKAGE})
endfunction()
