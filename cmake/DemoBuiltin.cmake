# Script mode, run after zelk-launcher is built: the demo's built-in files (SOURCE) as the
# application's built-in files folder (DEST), with the development public key of
# PUBLIC_KEY_FILE written into the copy's BuildSettings.json (ZelkBuiltin.cmake, the
# step a game's own build runs too).
#   cmake -DSOURCE=demo/builtin -DDEST=<bin>/data -DPUBLIC_KEY_FILE=<keys>/content-signing.pub -P DemoBuiltin.cmake
include(${CMAKE_CURRENT_LIST_DIR}/ZelkBuiltin.cmake)
