# The Windows executable: the host, its WebView2 window, the version resource and the icon.
set(WINDOWS_DIR ${CMAKE_CURRENT_SOURCE_DIR}/2-platform/platform/windows)
set(GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)

# The icon at the sizes Explorer and the taskbar ask for, drawn from the application's own 512 px icon.
set(OVELUNE_ICO ${GENERATED_DIR}/ovelune.ico)
add_custom_command(
  OUTPUT ${OVELUNE_ICO}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${GENERATED_DIR}
  COMMAND convert ${PROJECT_SOURCE_DIR}/client/public/icon-512.png -define icon:auto-resize=256,64,48,32,16
          ${OVELUNE_ICO}
  DEPENDS ${PROJECT_SOURCE_DIR}/client/public/icon-512.png
  COMMENT "Icône Windows"
  VERBATIM)

configure_file(${WINDOWS_DIR}/ovelune.rc.in ${GENERATED_DIR}/ovelune.rc @ONLY)
set_source_files_properties(${GENERATED_DIR}/ovelune.rc PROPERTIES OBJECT_DEPENDS
                            "${OVELUNE_ICO};${WINDOWS_DIR}/ovelune.manifest")

# The WebView2 window: a platform library of its own, since only the executable links the window's system parts.
add_library(ovelune_window STATIC ${WINDOWS_DIR}/window.cpp)
target_compile_options(ovelune_window PRIVATE ${WARNINGS})
target_include_directories(ovelune_window SYSTEM PRIVATE ${WEBVIEW2_INCLUDE_DIR} ${WINDOWS_DIR}/shim)
target_link_libraries(ovelune_window PUBLIC ovelune_platform user32 gdi32 ole32 oleaut32 shlwapi)

add_executable(ovelune WIN32
  4-app/app/main.cpp
  ${GENERATED_DIR}/ovelune.rc
  ${ASSETS_CPP}
)
target_compile_options(ovelune PRIVATE ${WARNINGS})
target_link_libraries(ovelune PRIVATE ovelune_app ovelune_window)
set_target_properties(ovelune PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
# The loader goes beside the executable: its static library is in MSVC's format, and the window loads
# the DLL itself to say clearly when it is missing.
add_custom_command(TARGET ovelune POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${WEBVIEW2_LOADER_DLL} ${CMAKE_BINARY_DIR}/WebView2Loader.dll
  VERBATIM)
