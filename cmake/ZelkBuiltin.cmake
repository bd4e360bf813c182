# Script mode: copies a game's built-in files (SOURCE) to the application's built-in
# files folder (DEST) and writes the development public key (the one line of
# PUBLIC_KEY_FILE, from `zelk-pack keygen`) into the copy's BuildSettings.json as
# "ContentPublicKeys". The source file never holds a key.
#   cmake -DSOURCE=builtin -DDEST=<build>/builtin -DPUBLIC_KEY_FILE=<keys>/content-signing.pub -P ZelkBuiltin.cmake
file(COPY ${SOURCE}/ DESTINATION ${DEST})
file(READ ${PUBLIC_KEY_FILE} key)
string(STRIP "${key}" key)
if(NOT key MATCHES "^[A-Za-z0-9+/]+=*$")
  message(FATAL_ERROR "${PUBLIC_KEY_FILE} does not hold a Base64 public key")
endif()
file(READ ${DEST}/BuildSettings.json settings)
string(JSON settings SET "${settings}" ContentPublicKeys "\"${key}\"")
file(WRITE ${DEST}/BuildSettings.json "${settings}\n")
