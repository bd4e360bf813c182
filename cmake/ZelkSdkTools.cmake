# The SDK's tools and files beside the libraries (ZelkSdk.cmake): included once the
# launcher's and the tools' targets exist. `cmake --install` puts into the prefix
#   bin/zelk-launcher, bin/zelk-pack, bin/zelk-devserver   (imported as zelk::launcher,
#                                                            zelk::pack, zelk::devserver)
#   share/zelk/engine     the engine's own resources (fonts, launch layout), where the
#                         installed launcher looks when the built-in files hold none
set(zelk_tool_targets zelk-launcher zelk-pack zelk-devserver)
set_target_properties(zelk-launcher PROPERTIES EXPORT_NAME launcher)
set_target_properties(zelk-pack PROPERTIES EXPORT_NAME pack)
set_target_properties(zelk-devserver PROPERTIES EXPORT_NAME devserver)
set_target_properties(${zelk_tool_targets} PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
install(TARGETS ${zelk_tool_targets} EXPORT zelkToolTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(EXPORT zelkToolTargets NAMESPACE zelk:: DESTINATION ${ZELK_PACKAGE_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/cmake/ZelkPackage.cmake ${PROJECT_SOURCE_DIR}/cmake/ZelkBuiltin.cmake
        DESTINATION ${ZELK_PACKAGE_DIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/engine/ DESTINATION ${CMAKE_INSTALL_DATADIR}/zelk/engine)

# The demo's content step installs this build (ZelkSdk.cmake): the tools must be built first.
add_dependencies(demo_content ${zelk_tool_targets})
