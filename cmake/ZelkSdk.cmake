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

# ---- install rules and the exported package ---------------------------------------------
# (The tools, the engine's resources and the project template: ZelkSdkTools.cmake.)
# find_package(zelk CONFIG REQUIRED) then target_link_libraries(game PRIVATE zelk::client).
include(GNUInstallDirs)
set(CMAKE_INSTALL_MESSAGE LAZY)
include(CMakePackageConfigHelpers)
set(ZELK_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/zelk)

set_target_properties(zelk_asio PROPERTIES EXPORT_NAME asio)
get_property(zelk_libraries GLOBAL PROPERTY ZELK_LIBRARIES)
install(TARGETS ${zelk_libraries} zelk_asio EXPORT zelkTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The window module, loaded at run time from beside the engine (not linked, not exported).
install(TARGETS zelk_window LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/src/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} FILES_MATCHING PATTERN "*.h")
install(FILES ${ZELK_GENERATED_DIR}/zelk/InterfaceFingerprint.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zelk)
install(EXPORT zelkTargets NAMESPACE zelk:: DESTINATION ${ZELK_PACKAGE_DIR})

# The framework's metadata descriptors (the launch's default list): what
# zelk_add_content_package packs unless a game names its own.
set(ZELK_METADATA_DESCRIPTORS Std.Core.dll Std.System.dll Std.Extensions.dll Zelk.Core.dll Zelk.Client.Core.dll
    Main.dll Zelk.AssetPackages.dll Protobuf.dll Json.Serialization.dll Json.dll Tween.dll Tween.Modules.dll)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/zelkConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/zelkConfig.cmake INSTALL_DESTINATION ${ZELK_PACKAGE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/zelkConfigVersion.cmake VERSION ${PROJECT_VERSION}
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/zelkConfig.cmake ${CMAKE_BINARY_DIR}/zelkConfigVersion.cmake
              ${ZELK_GENERATED_DIR}/zelkInterface.cmake ${PROJECT_SOURCE_DIR}/cmake/zelkTools.cmake
        DESTINATION ${ZELK_PACKAGE_DIR})

# ---- the demo's hot-update content -------------------------------------------------------
# One target builds it from a clean clone: installs this build into build/sdk and builds
# demo/hotfix against that prefix with find_package(zelk), leaving the twelve module
# libraries, the twelve metadata descriptors and the entry object template in
# build/demo-content (the asset build step packs them from there).
set(ZELK_DEMO_SDK ${CMAKE_BINARY_DIR}/sdk)
set(ZELK_DEMO_CONTENT ${CMAKE_BINARY_DIR}/demo-content)
add_custom_target(demo_content
  COMMAND ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR} --prefix ${ZELK_DEMO_SDK}
  COMMAND ${CMAKE_COMMAND} -S ${PROJECT_SOURCE_DIR}/demo/hotfix -B ${CMAKE_BINARY_DIR}/demo-hotfix -G Ninja
          -DCMAKE_BUILD_TYPE=$<CONFIG> -DCMAKE_PREFIX_PATH=${ZELK_DEMO_SDK} -DZELK_DEMO_OUTPUT_DIR=${ZELK_DEMO_CONTENT}
  COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR}/demo-hotfix -j4
  USES_TERMINAL
  COMMENT "Building the demo's hot-update content against the installed framework")
add_dependencies(demo_content ${zelk_libraries} zelk_window zelk_interface)

# ---- the demo's content package ----------------------------------------------------------
# The whole content pipeline in one target: the hot-update content above, the development
# signing key (zelk_demo_signing_key, never committed), and zelk-pack packing it into
# build/<preset>/demo-package, the folder a static content server (zelk-devserver
# --content) serves. Its public key goes into the launcher's built-in BuildSettings.json
# (apps/launcher).
set(ZELK_DEMO_PACKAGE ${CMAKE_BINARY_DIR}/demo-package)
add_custom_target(demo_package
  COMMAND ${CMAKE_COMMAND} -DPACK=$<TARGET_FILE:zelk-pack> -DCONTENT=${ZELK_DEMO_CONTENT} -DOUT=${ZELK_DEMO_PACKAGE}
          -DKEY=${ZELK_DEMO_KEYS_DIR}/content-signing.key -DSETTINGS=${PROJECT_SOURCE_DIR}/demo/builtin/BuildSettings.json
          -P ${PROJECT_SOURCE_DIR}/cmake/DemoPackage.cmake
  COMMENT "Packing the demo's content into ${ZELK_DEMO_PACKAGE}")
add_dependencies(demo_package demo_content zelk-pack zelk_demo_signing_key)
