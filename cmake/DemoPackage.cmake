# Script mode, run by the target demo_package: packs the demo's hot-update content
# (CONTENT, as the target demo_content leaves it) into the content server folder OUT with
# zelk-pack (PACK), signed with the development key KEY:
#   modules/<name>.dll   -> the code asset "Assembly/<name>.dll.bytes" (signed, then
#                           DES-enciphered with "DesKey"/"DesIv" of SETTINGS)
#   metadata/<name>      -> the plain asset "Assembly/<name>.bytes"
#   (each module and descriptor in a bundle of its own)
#   Resources/...        -> bundles ("Prefab/Entry" from Resources/Prefab/Entry.template)
#   code-list.txt        -> the load order the manifest records (--code-list)
# The version is a digest of every input (zelk-pack included), so an unchanged content is
# not packed again and a changed one gets a new version (with the next sequence number:
# OUT keeps the earlier manifests, which the rollback check needs).
#   cmake -DPACK=zelk-pack -DCONTENT=... -DOUT=... -DKEY=... -DSETTINGS=... -P DemoPackage.cmake
file(GLOB modules ${CONTENT}/modules/*.dll)
file(GLOB descriptors ${CONTENT}/metadata/*)
file(GLOB_RECURSE resources ${CONTENT}/Resources/*)
list(LENGTH modules module_count)
list(LENGTH descriptors descriptor_count)
if(NOT module_count EQUAL 12 OR NOT descriptor_count EQUAL 12 OR NOT EXISTS ${CONTENT}/Resources/Prefab/Entry.template
   OR NOT EXISTS ${CONTENT}/code-list.txt)
  message(FATAL_ERROR "${CONTENT} lacks the demo content (12 modules, 12 descriptors, the code list, the entry object)")
endif()

set(arguments "")
set(digests "")
foreach(module IN LISTS modules)
  get_filename_component(name ${module} NAME)
  list(APPEND arguments --code ${name}=${module})
endforeach()
foreach(descriptor IN LISTS descriptors)
  get_filename_component(name ${descriptor} NAME)
  list(APPEND arguments --metadata ${name}=${descriptor})
endforeach()
# The packer itself too: a packer that signs, stores or cuts bundles otherwise repacks the
# content (a published version name is never given other content).
list(APPEND arguments --code-list ${CONTENT}/code-list.txt)
foreach(file IN LISTS modules descriptors resources ITEMS ${CONTENT}/code-list.txt ${SETTINGS} ${KEY} ${PACK})
  file(SHA256 ${file} digest)
  get_filename_component(name ${file} NAME)
  string(APPEND digests "${name} ${digest}\n")
endforeach()
string(SHA256 version "${digests}")
string(SUBSTRING ${version} 0 16 version)

if(EXISTS ${OUT}/DefaultPackage.version)
  file(READ ${OUT}/DefaultPackage.version current)
  if(current STREQUAL version)
    message(STATUS "demo content package ${version} is up to date in ${OUT}")
    return()
  endif()
endif()
execute_process(COMMAND ${PACK} pack --content ${CONTENT}/Resources --out ${OUT} --version ${version}
                        --key ${KEY} --build-settings ${SETTINGS} --encrypt ${arguments}
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "zelk-pack failed (${result})")
endif()
