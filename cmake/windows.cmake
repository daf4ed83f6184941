# What the Windows build finds in place of Debian's pkg-config packages.

# The C++ runtime, winpthreads and zlib go into the executable: it needs no DLL but WebView2's loader.
add_link_options(-static -static-libgcc -static-libstdc++)
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)

# No Brotli decoder for MinGW: the asset table is stored with zlib (libz-mingw-w64-dev).
set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)

# nlohmann/json is header-only: the Debian copy serves, seen through a folder of its own so that the
# cross compiler never looks into the build machine's /usr/include.
find_path(NLOHMANN_JSON_HEADER_DIR nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH REQUIRED)
set(NLOHMANN_SHIM ${CMAKE_BINARY_DIR}/third_party/include)
file(MAKE_DIRECTORY ${NLOHMANN_SHIM})
file(CREATE_LINK ${NLOHMANN_JSON_HEADER_DIR}/nlohmann ${NLOHMANN_SHIM}/nlohmann SYMBOLIC)
add_library(nlohmann_json INTERFACE)
target_include_directories(nlohmann_json SYSTEM INTERFACE ${NLOHMANN_SHIM})
add_library(nlohmann_json::nlohmann_json ALIAS nlohmann_json)

find_package(Threads REQUIRED)

# GoogleTest built from Debian's sources with the cross compiler.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

# The WebView2 SDK (headers and WebView2Loader.dll): the pinned NuGet package, restored by the dotnet
# client into the build folder at configure time. Nothing of it is kept in the repository.
set(OVELUNE_WEBVIEW2_VERSION 1.0.2903.40 CACHE STRING "Version of the Microsoft.Web.WebView2 package")
set(WEBVIEW2_RESTORE ${CMAKE_BINARY_DIR}/webview2)
set(WEBVIEW2_NATIVE ${WEBVIEW2_RESTORE}/packages/microsoft.web.webview2/${OVELUNE_WEBVIEW2_VERSION}/build/native)
if(NOT EXISTS ${WEBVIEW2_NATIVE}/include/WebView2.h)
  find_program(DOTNET dotnet REQUIRED)
  execute_process(COMMAND ${DOTNET} --version OUTPUT_VARIABLE DOTNET_VERSION OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCH "^[0-9]+" DOTNET_MAJOR "${DOTNET_VERSION}")
  file(WRITE ${WEBVIEW2_RESTORE}/restore.csproj
"<Project Sdk=\"Microsoft.NET.Sdk\">
  <PropertyGroup><TargetFramework>net${DOTNET_MAJOR}.0</TargetFramework></PropertyGroup>
  <ItemGroup><PackageReference Include=\"Microsoft.Web.WebView2\" Version=\"${OVELUNE_WEBVIEW2_VERSION}\" /></ItemGroup>
</Project>
")
  message(STATUS "Restauration de Microsoft.Web.WebView2 ${OVELUNE_WEBVIEW2_VERSION} (dotnet restore)")
  execute_process(COMMAND ${DOTNET} restore ${WEBVIEW2_RESTORE}/restore.csproj --packages ${WEBVIEW2_RESTORE}/packages
                  --nologo -v quiet
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
endif()
set(WEBVIEW2_INCLUDE_DIR ${WEBVIEW2_NATIVE}/include)
set(WEBVIEW2_LOADER_DLL ${WEBVIEW2_NATIVE}/x64/WebView2Loader.dll)
