# Script mode, run by ctest: installs the framework build BUILD_DIR into a fresh prefix
# under WORK_DIR, builds the demo's hot-update project (SOURCE_DIR/demo/hotfix) against it
# with find_package(zelk), checks the content it leaves, then runs the demo content test
# of TEST_BINARY over that content. The install must hold the tools, the engine's
# resources and the package's tool targets, and its launcher find those resources by
# itself: run on the demo's built-in files (which hold none), it must not miss the launch
# screen layout.
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -DTEST_BINARY=... -P InstallAndBuildDemo.cmake
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
set(content ${WORK_DIR}/content)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "failed (${result}): ${ARGN}\n${output}")
  endif()
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
if(NOT EXISTS ${prefix}/lib/cmake/zelk/zelkConfig.cmake OR NOT EXISTS ${prefix}/lib/cmake/zelk/zelkConfigVersion.cmake
   OR NOT EXISTS ${prefix}/include/zelk/client/Engine.h OR NOT EXISTS ${prefix}/lib/libzelk_client.so)
  message(FATAL_ERROR "the install into ${prefix} lacks the package files, headers or libraries")
endif()
set(missing "")
foreach(file IN ITEMS bin/zelk-launcher bin/zelk-pack bin/zelk-devserver lib/cmake/zelk/zelkToolTargets.cmake
                      share/zelk/engine/Engine/Launch/LaunchScreen.template share/zelk/engine/Engine/Fonts/NotoSansSC-Subset.otf)
  if(NOT EXISTS ${prefix}/${file})
    list(APPEND missing ${file})
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "the install into ${prefix} lacks: ${missing}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY ${prefix}/bin/zelk-launcher
                        --headless --network none --answer cancel --data-path ${WORK_DIR}/launch-data
                        --builtin-path ${SOURCE_DIR}/demo/builtin
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output TIMEOUT 120)
file(READ ${WORK_DIR}/launch-data/zelk.log log)
# Exit status 10: the launch ended at the network panel, as it must without a network.
if(NOT result EQUAL 10 OR log MATCHES "launch screen layout \"Engine/Launch/LaunchScreen\" is missing"
   OR NOT log MATCHES "panel answered with cancel")
  message(FATAL_ERROR "the installed launcher (exit ${result}) did not find its engine resources or did not run:\n${log}")
endif()

run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/demo/hotfix -B ${WORK_DIR}/build -G Ninja -DCMAKE_BUILD_TYPE=Debug
    -DCMAKE_PREFIX_PATH=${prefix} -DZELK_DEMO_OUTPUT_DIR=${content})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build -j4)

set(missing "")
foreach(module IN ITEMS Zelk.Client Zelk.Client.SDK Hotfix Zelk.Client.SDK.Facebook Zelk.Client.SDK.Firebase
                        Zelk.Client.SDK.GooglePlayService Zelk.Client.SDK.StorePurchase Zelk.Client.SDK.GooglePlay
                        Zelk.Client.SDK.Max Zelk.Client.SDK.AppsFlyer Zelk.Client.SDK.Zelk Zelk.Client.SDK.TikTok)
  if(NOT EXISTS ${content}/modules/${module}.dll)
    list(APPEND missing modules/${module}.dll)
  endif()
endforeach()
file(GLOB descriptors ${content}/metadata/*)
list(LENGTH descriptors count)
if(NOT count EQUAL 12)
  list(APPEND missing "12 descriptors (found ${count})")
endif()
if(NOT EXISTS ${content}/Resources/Prefab/Entry.template)
  list(APPEND missing Resources/Prefab/Entry.template)
endif()
if(missing)
  message(FATAL_ERROR "the demo content lacks: ${missing}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E env ZELK_DEMO_CONTENT_DIR=${content} ${TEST_BINARY}
                        --gtest_filter=DemoHotfixContent.* --gtest_also_run_disabled_tests
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
message("${output}")
if(NOT result EQUAL 0 OR NOT output MATCHES "\\[  PASSED  \\] 1 test")
  message(FATAL_ERROR "the demo content test failed")
endif()
message("installed, built and ran the demo's hot-update content")
