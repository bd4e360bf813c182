# Script mode: copies a game's built-in files (SOURCE) to the application's built-in
# files folder (DEST) and adds the development public key (the one line of
# PUBLIC_KEY_FILE, from `zelk-pack keygen`) to the copy's "ContentPublicKeys": the keys the
# source file lists already (a key being rotated in or out) stay, in front. The source
# file never needs a key of its own.
#   cmake -DSOURCE=builtin -DDEST=<build>/builtin -DPUBLIC_KEY_FILE=<keys>/content-signing.pub -P ZelkBuiltin.cmake
cmake_minimum_required(VERSION 3.25)
file(COPY ${SOURCE}/ DESTINATION ${DEST})
file(READ ${PUBLIC_KEY_FILE} key)
string(STRIP "${key}" key)
if(NOT key MATCHES "^[A-Za-z0-9+/]+=*$")
  message(FATAL_ERROR "${PUBLIC_KEY_FILE} does not hold a Base64 public key")
endif()
file(READ ${DEST}/BuildSettings.json settings)
string(JSON listed ERROR_VARIABLE missing GET "${settings}" ContentPublicKeys)
if(missing)
  set(listed "")
endif()
string(REGEX REPLACE "[ \t\r\n]" "" listed "${listed}")
string(REPLACE "," ";" keys "${listed}")
list(FILTER keys EXCLUDE REGEX "^$")
if(NOT key IN_LIST keys)
  list(APPEND keys ${key})
endif()
list(JOIN keys "," keys)
string(JSON settings SET "${settings}" ContentPublicKeys "\"${keys}\"")
file(WRITE ${DEST}/BuildSettings.json "${settings}\n")
