# Every dependency is a Debian package installed by scripts/setup.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)

# The C++ build of Lua: its errors unwind as C++ exceptions, so destructors of host code run
# when a Lua error crosses it. LPeg (built against the C headers) links against it unchanged.
pkg_check_modules(LUA REQUIRED IMPORTED_TARGET lua5.3-c++)
pkg_check_modules(FRIBIDI REQUIRED IMPORTED_TARGET fribidi)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(LIBCURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(PROTOBUF REQUIRED IMPORTED_TARGET protobuf)
pkg_check_modules(LZMA REQUIRED IMPORTED_TARGET liblzma)
pkg_check_modules(SQLITE REQUIRED IMPORTED_TARGET sqlite3)
find_package(OpenSSL REQUIRED)
find_package(ZLIB REQUIRED)
find_package(pugixml REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(CLI11 CONFIG REQUIRED)

# LPeg comes as a static library built against the C build of Lua.
find_library(LUA_LPEG_LIB NAMES liblua5.3-lpeg.a lua5.3-lpeg REQUIRED)
add_library(deps_lpeg INTERFACE)
target_link_libraries(deps_lpeg INTERFACE ${LUA_LPEG_LIB} PkgConfig::LUA)

add_library(deps_rapidjson INTERFACE)
target_include_directories(deps_rapidjson INTERFACE /usr/include)
add_library(deps_stb INTERFACE)
target_include_directories(deps_stb INTERFACE /usr/include/stb)
# Debian builds cpp-httplib as a shared library; its pkg-config flags select the same
# (OpenSSL, zlib, brotli) configuration the library was compiled with.
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
add_library(deps_httplib INTERFACE)
target_link_libraries(deps_httplib INTERFACE PkgConfig::HTTPLIB Threads::Threads)

if(LOBBY_BENCH)
  find_package(benchmark REQUIRED)
endif()
