// Compiled once per layer (OVELUNE_LAYER: 1 core, 2 platform, 3 server, 4 app) with that layer's include
// directories: each layer reaches its own headers and those below, never those above.

#if !__has_include("core/result.hpp")
#error "every layer reaches the core"
#endif

#if OVELUNE_LAYER >= 2
#if !__has_include("platform/platform.hpp")
#error "the platform layer and those above reach the platform contract"
#endif
#elif __has_include("platform/platform.hpp") || __has_include("platform/web_shell.hpp")
#error "the core reaches the platform layer"
#endif

#if OVELUNE_LAYER >= 3
#if !__has_include("lan/server.hpp") || !__has_include("commands/file_commands.hpp")
#error "the server layer and those above reach the LAN server and the commands"
#endif
#elif __has_include("lan/server.hpp") || __has_include("lan/wifi_runtime.hpp") || \
    __has_include("commands/file_commands.hpp")
#error "a layer below the server reaches the LAN server or the commands"
#endif

#if OVELUNE_LAYER >= 4
#if !__has_include("app/console.hpp")
#error "the application reaches its own headers"
#endif
#elif __has_include("app/console.hpp") || __has_include("app/command_line.hpp")
#error "a layer below the application reaches it"
#endif

// An object file needs one symbol at least.
namespace ovelune::layering {
int direction_checked() { return OVELUNE_LAYER; }
}  // namespace ovelune::layering
