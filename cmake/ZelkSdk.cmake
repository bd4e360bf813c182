# The framework as an SDK: the interface fingerprint of this build, and (below) the install
# rules and the exported CMake package that game teams build hot-update code against.

# ---- interface fingerprint -------------------------------------------------------------
set(ZELK_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
file(GLOB_RECURSE zelk_public_headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/*.h)
add_custom_command(
  OUTPUT ${ZELK_GENERATED_DIR}/zelk/InterfaceFingerprint.h ${ZELK_GENERATED_DIR}/zelkInterface.cmake
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DVERSION=${PROJECT_VERSION}
          -DHEADER=${ZELK_GENERATED_DIR}/zelk/InterfaceFingerprint.h
          -DCMAKE_FILE=${ZELK_GENERATED_DIR}/zelkInterface.cmake -P ${PROJECT_SOURCE_DIR}/cmake/ZelkInterface.cmake
  DEPENDS ${zelk_public_headers} ${PROJECT_SOURCE_DIR}/cmake/ZelkInterface.cmake
  COMMENT "Fingerprinting the framework interface")
add_custom_target(zelk_interface DEPENDS ${ZELK_GENERATED_DIR}/zelk/InterfaceFingerprint.h)
target_sources(zelk_hotfix PRIVATE ${ZELK_GENERATED_DIR}/zelk/InterfaceFingerprint.h)
target_include_directories(zelk_hotfix PRIVATE ${ZELK_GENERATED_DIR})
