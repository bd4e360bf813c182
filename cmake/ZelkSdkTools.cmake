# The SDK's tools and files beside the libraries (ZelkSdk.cmake): included once the
# launcher's and the tools' targets exist. `cmake --install` puts into the prefix
#   bin/zelk-launcher, bin/zelk-pack, bin/zelk-devserver   (imported as zelk::launcher,
#                                                            zelk::pack, zelk::devserver)
#   bin/zelk-new, bin/zelk-dev                             (the project template's command
#                                                            and the development command)
#   share/zelk/engine     the engine's own resources (fonts, launch layout), where the
#                         installed launcher looks when the built-in files hold none
#   share/zelk/template   the game project zelk-new copies
set(zelk_tool_targets zelk-launcher zelk-pack zelk-devserver)
set_target_properties(zelk-launcher PROPERTIES EXPORT_NAME launcher)
set_target_properties(zelk-pack PROPERTIES EXPORT_NAME pack)
set_target_properties(zelk-devserver PROPERTIES EXPORT_NAME devserver)
set_target_properties(${zelk_tool_targets} PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
install(TARGETS ${zelk_tool_targets} EXPORT zelkToolTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(EXPORT zelkToolTargets NAMESPACE zelk:: DESTINATION ${ZELK_PACKAGE_DIR})
install(PROGRAMS ${PROJECT_SOURCE_DIR}/tools/sdk/zelk-new ${PROJECT_SOURCE_DIR}/tools/sdk/zelk-dev
        DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/cmake/ZelkPackage.cmake ${PROJECT_SOURCE_DIR}/cmake/ZelkBuiltin.cmake
        DESTINATION ${ZELK_PACKAGE_DIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/engine/ DESTINATION ${CMAKE_INSTALL_DATADIR}/zelk/engine)

# The template, and from the demo's built-in files what every game's launch reads the
# same: the launch scene, the launch texts and languages, the (empty) built-in bundle list.
set(zelk_template_dir ${CMAKE_INSTALL_DATADIR}/zelk/template)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/templates/game/ DESTINATION ${zelk_template_dir})
install(FILES ${PROJECT_SOURCE_DIR}/demo/builtin/Resources/Launch.scene
              ${PROJECT_SOURCE_DIR}/demo/builtin/Resources/BundleBuildinFilesManifest.bytes
        DESTINATION ${zelk_template_dir}/builtin/Resources)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/demo/builtin/Resources/Config DESTINATION ${zelk_template_dir}/builtin/Resources)

# The demo's content step installs this build (ZelkSdk.cmake): the tools must be built first.
add_dependencies(demo_content ${zelk_tool_targets})
