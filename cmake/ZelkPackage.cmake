# Script mode, run by the build step of zelk_add_content_package (zelkTools.cmake): packs
# a game's content with zelk-pack (PACK) into the content server folder OUT, signed with
# the development key KEY. INPUTS is a CMake file setting the lists
#   CODE       NAME=FILE pairs, the hot-update modules in load order: the code asset
#              "Assembly/NAME.bytes" (signed, then DES-enciphered with "DesKey"/"DesIv" of
#              SETTINGS); the manifest records this order as the game's module list
#   METADATA   NAME=FILE pairs, the metadata descriptors: plain "Assembly/NAME.bytes"
#   BUNDLE_RULES  a zelk-pack --bundle-rules file (optional)
#   ARGS       further zelk-pack flags
# and CONTENT is the content folder: every file below it is packed (bundle rules: zelk-pack).
# The version is a digest of every input (the packer's own file too), so an unchanged
# content is not packed again and a changed one gets a new version with the next
# sequence number (OUT keeps the earlier manifests, which the rollback check needs); a
# version name is never packed twice ("<digest>-2", ... for inputs packed before).
# PACKAGE names the package (default DefaultPackage).
#   cmake -DPACK=zelk-pack -DCONTENT=... -DOUT=... -DKEY=... -DSETTINGS=... -DINPUTS=inputs.cmake -P ZelkPackage.cmake
include(${INPUTS})
if(NOT PACKAGE)
  set(PACKAGE DefaultPackage)
endif()
file(GLOB_RECURSE resources LIST_DIRECTORIES false ${CONTENT}/*)
list(SORT resources)
set(arguments "")
set(digests "")
foreach(flag IN ITEMS code metadata)
  string(TOUPPER ${flag} variable)
  foreach(pair IN LISTS ${variable})
    if(NOT pair MATCHES "^([^=]+)=(.+)$")
      message(FATAL_ERROR "${variable}: \"${pair}\" is not NAME=FILE")
    endif()
    if(NOT EXISTS ${CMAKE_MATCH_2})
      message(FATAL_ERROR "${variable}: ${CMAKE_MATCH_2} (for ${CMAKE_MATCH_1}) does not exist")
    endif()
    file(SHA256 ${CMAKE_MATCH_2} digest)
    string(APPEND digests "${flag} ${CMAKE_MATCH_1} ${digest}\n")
    list(APPEND arguments --${flag} ${pair})
  endforeach()
endforeach()
if(BUNDLE_RULES)
  list(APPEND arguments --bundle-rules ${BUNDLE_RULES})
endif()
foreach(file IN LISTS resources ITEMS ${SETTINGS} ${KEY} ${PACK} ${BUNDLE_RULES})
  file(SHA256 ${file} digest)
  file(RELATIVE_PATH name ${CONTENT} ${file})
  string(APPEND digests "${name} ${digest}\n")
endforeach()
string(APPEND digests "${PACKAGE} ${ARGS}\n")
string(SHA256 version "${digests}")
string(SUBSTRING ${version} 0 16 version)

if(EXISTS ${OUT}/${PACKAGE}.version)
  file(READ ${OUT}/${PACKAGE}.version current)
  string(STRIP "${current}" current)
  if(current MATCHES "^${version}(-[0-9]+)?$")
    message(STATUS "content package ${PACKAGE} ${version} is up to date in ${OUT}")
    return()
  endif()
endif()
# Inputs packed before (an undone edit) get a name of their own: the earlier version's
# manifest keeps its bytes (a CDN caches it for ever), the new one its higher sequence.
set(base ${version})
set(round 2)
while(EXISTS ${OUT}/${PACKAGE}_${version}.json)
  set(version ${base}-${round})
  math(EXPR round "${round} + 1")
endwhile()
execute_process(COMMAND ${PACK} pack --content ${CONTENT} --out ${OUT} --version ${version} --package ${PACKAGE}
                        --key ${KEY} --build-settings ${SETTINGS} --encrypt ${arguments} ${ARGS}
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "zelk-pack failed (${result})")
endif()
message(STATUS "content package ${PACKAGE} ${version} packed into ${OUT}")
