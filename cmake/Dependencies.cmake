# Every third-party component comes from a Debian package (scripts/setup.sh).
find_package(Threads REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(CURL REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(fmt REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n)
find_package(PkgConfig REQUIRED)

pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
add_library(zelk::libzip ALIAS PkgConfig::LIBZIP)
# The packer compresses bundle entries itself (delta/ChunkableDeflate.h).
find_package(ZLIB REQUIRED)

find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
add_library(zelk_asio INTERFACE)
target_include_directories(zelk_asio SYSTEM INTERFACE ${ASIO_INCLUDE_DIR})
# asio picks aligned_alloc or operator new for its handler memory by whether a standard
# header came before its own in the translation unit; pin one choice for every unit.
target_compile_definitions(zelk_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED ASIO_DISABLE_STD_ALIGNED_ALLOC)
target_link_libraries(zelk_asio INTERFACE Threads::Threads)
add_library(zelk::asio ALIAS zelk_asio)

# The Debian build of cpp-httplib is a compiled library: its header declares, the shared
# object defines, and both must see the same feature macros (from its pkg-config file).
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
add_library(zelk_httplib INTERFACE)
target_link_libraries(zelk_httplib INTERFACE PkgConfig::HTTPLIB OpenSSL::SSL OpenSSL::Crypto Threads::Threads)
add_library(zelk::httplib ALIAS zelk_httplib)

# The window renderer: SDL2 with its TrueType and image libraries; Xlib for the display
# connection's fatal-error hook (a display that goes away must not end the process).
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2 SDL2_ttf SDL2_image x11)
add_library(zelk::sdl2 ALIAS PkgConfig::SDL2)
