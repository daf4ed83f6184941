// The Windows window: a Win32 top-level window holding a WebView2 controller. What the window does is
// decided in platform/web_shell (bridge script, asset answers, navigation, downloads); this file draws, pumps
// messages and carries calls between the page and the host commands.
#include <windows.h>
// After windows.h:
#include <WebView2.h>
#include <objbase.h>
#include <shlwapi.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "core/identity.hpp"
#include "core/paths.hpp"
#include "platform/platform.hpp"
#include "platform/web_shell.hpp"
#include "platform/window.hpp"
#include "platform/windows/win_text.hpp"

namespace ovelune::platform {
namespace {

using windows_detail::error_text;
using windows_detail::narrow;
using windows_detail::widen;

constexpr wchar_t k_window_class[] = L"com.maveko.ovelune";
constexpr wchar_t k_instance_mutex[] = L"Local\\com.maveko.ovelune.fenetre";
constexpr UINT k_answer_message = WM_APP + 1;  // lParam: an Answer the UI thread posts to the page
constexpr UINT_PTR k_watchdog_timer = 1;

// Exit codes of a window that could not open (the console and the options use 0, 1 and 2).
constexpr int k_exit_no_runtime = 3;
constexpr int k_exit_view_failed = 4;

// Test runs under Wine read the message on standard error instead of a box nobody can close.
constexpr char k_messages_to_stderr_variable[] = "OVELUNE_MESSAGES_SUR_STDERR";

const std::wstring& origin() {
  static const std::wstring value = widen(k_webview2_origin);
  return value;
}

std::wstring start_url() { return origin() + L"/index.html"; }

/// A text the view allocated, freed with it.
class CoText {
 public:
  CoText() = default;
  ~CoText() { ::CoTaskMemFree(text_); }
  CoText(const CoText&) = delete;
  CoText& operator=(const CoText&) = delete;
  LPWSTR* put() { return &text_; }
  [[nodiscard]] std::string utf8() const { return text_ != nullptr ? narrow(text_) : std::string(); }

 private:
  LPWSTR text_ = nullptr;
};

/// An owned COM reference.
template <class T>
class Ref {
 public:
  Ref() = default;
  ~Ref() { reset(); }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  T** put() {
    reset();
    return &p_;
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void reset() {
    if (p_ != nullptr) p_->Release();
    p_ = nullptr;
  }
  void attach_new_reference(T* p) {
    if (p != nullptr) p->AddRef();
    reset();
    p_ = p;
  }

 private:
  T* p_ = nullptr;
};

// MinGW has no WRL: each completion and event handler is this one small COM object around a function.
template <class Interface, const IID* iid, class... Args>
class Handler final : public Interface {
 public:
  using InterfaceType = Interface;
  explicit Handler(std::function<HRESULT(Args...)> function) : function_(std::move(function)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, *iid)) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;  // NOLINT(cppcoreguidelines-owning-memory): COM's own lifetime rule
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return function_(args...); }

 private:
  ~Handler() = default;
  std::atomic<ULONG> references_{1};
  std::function<HRESULT(Args...)> function_;
};

/// A new handler, handed to the view, which takes its own reference; ours goes when `use` returns.
template <class H, class Function, class Use>
HRESULT with_handler(Function function, Use use) {
  auto* handler = new H(std::move(function));  // NOLINT(cppcoreguidelines-owning-memory)
  const HRESULT hr = use(static_cast<typename H::InterfaceType*>(handler));
  handler->Release();
  return hr;
}

// ---- the loader ---------------------------------------------------------------------------

using CreateEnvironmentFunction = HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                                                           ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
using AvailableVersionFunction = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);

struct Loader {
  CreateEnvironmentFunction create_environment = nullptr;
  AvailableVersionFunction available_version = nullptr;
};

// Only the application's own folder is searched: a WebView2Loader.dll elsewhere is never loaded.
std::optional<Loader> load_loader() {
  HMODULE module = ::LoadLibraryExW(L"WebView2Loader.dll", nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR);
  if (module == nullptr) return std::nullopt;
  Loader loader;
  loader.create_environment = reinterpret_cast<CreateEnvironmentFunction>(  // NOLINT: GetProcAddress's contract
      reinterpret_cast<void*>(::GetProcAddress(module, "CreateCoreWebView2EnvironmentWithOptions")));
  loader.available_version = reinterpret_cast<AvailableVersionFunction>(  // NOLINT: GetProcAddress's contract
      reinterpret_cast<void*>(::GetProcAddress(module, "GetAvailableCoreWebView2BrowserVersionString")));
  if (loader.create_environment == nullptr || loader.available_version == nullptr) return std::nullopt;
  return loader;
}

constexpr std::string_view k_loader_missing =
    "Le fichier WebView2Loader.dll est introuvable à côté de ovelune.exe.\n\n"
    "Réinstallez MAVEKO Ovelune Pro avec son programme d'installation.";

constexpr std::string_view k_runtime_missing =
    "MAVEKO Ovelune Pro a besoin du composant Microsoft Edge WebView2 Runtime, qui n'est pas installé sur cet "
    "ordinateur.\n\n"
    "Installez « Microsoft Edge WebView2 Runtime » (le programme d'installation « Evergreen » de Microsoft), "
    "puis relancez MAVEKO Ovelune Pro.";

void show_error(std::string_view text) {
  if (auto to_stderr = environment(k_messages_to_stderr_variable); to_stderr && *to_stderr == "1") {
    std::string line = std::string(core::k_product_name) + " : " + std::string(text) + "\n";
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    return;
  }
  ::MessageBoxW(nullptr, widen(text).c_str(), widen(core::k_product_name).c_str(),
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

// ---- the window ---------------------------------------------------------------------------

/// A command's answer, carried from its worker thread to the UI thread.
struct Answer {
  std::string json;
};

struct Window {
  const core::AssetTable* assets = nullptr;
  const core::CommandDispatcher* commands = nullptr;
  Loader loader;
  std::wstring user_data_folder;
  std::wstring bridge_script;
  HWND hwnd = nullptr;
  Ref<ICoreWebView2Environment> environment;
  Ref<ICoreWebView2Controller> controller;
  Ref<ICoreWebView2> view;
  core::KeptTexts kept_texts;  // UI thread only
  bool ping_pending = false;
  ULONGLONG ping_sent_ms = 0;
  unsigned generation = 0;  // bumped with each new view, so that a late ping of an old one is ignored
  int exit_code = 0;
};

UINT dpi_of(HWND hwnd) {
  const UINT dpi = hwnd != nullptr ? ::GetDpiForWindow(hwnd) : ::GetDpiForSystem();
  return dpi == 0 ? USER_DEFAULT_SCREEN_DPI : dpi;
}

/// The outer size of a window whose inner area is `width` × `height` logical pixels at `dpi`.
SIZE outer_size(int width, int height, UINT dpi) {
  RECT rect{0, 0, ::MulDiv(width, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI),
            ::MulDiv(height, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI)};
  ::AdjustWindowRectExForDpi(&rect, WS_OVERLAPPEDWINDOW, FALSE, 0, dpi);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

void fit_view(Window& w) {
  if (!w.controller) return;
  RECT bounds{};
  ::GetClientRect(w.hwnd, &bounds);
  w.controller->put_Bounds(bounds);
}

void post_to_page(Window& w, const std::string& json) {
  if (w.view) w.view->PostWebMessageAsJson(widen(json).c_str());
}

void create_view(Window& w);

// A web process that died or hangs: the view is dropped and made again, which starts fresh processes.
void restart_view(Window& w) {
  if (w.controller) w.controller->Close();
  w.view.reset();
  w.controller.reset();
  create_view(w);
}

HRESULT on_web_message(Window& w, ICoreWebView2WebMessageReceivedEventArgs* args) {
  CoText source;
  if (FAILED(args->get_Source(source.put())) || !path_on_origin(source.utf8(), k_webview2_origin)) {
    return S_OK;  // only the client's own pages reach the host
  }
  CoText json;
  if (FAILED(args->get_WebMessageAsJson(json.put()))) return S_OK;
  std::optional<NumberedBridgeMessage> read = read_numbered_bridge_message(json.utf8());
  if (!read) return S_OK;
  const std::int64_t id = read->id;
  std::string name = read->message.name;
  // Messages arrive in the order the page sent them, so the kept texts follow the page's own.
  core::BridgeArguments arguments = core::bridge_arguments(std::move(read->message), *w.commands, w.kept_texts);
  if (arguments.resend) {
    post_to_page(w, numbered_bridge_resend(id));
    return S_OK;
  }
  // Commands may block (file writes, sockets): run them off the UI thread, answer on it.
  std::thread([commands = w.commands, hwnd = w.hwnd, id, name = std::move(name),
               arguments = std::move(arguments.arguments)] {
    auto answer =
        std::make_unique<Answer>(Answer{numbered_bridge_answer(id, commands->dispatch(name, arguments))});
    if (::PostMessageW(hwnd, k_answer_message, 0, reinterpret_cast<LPARAM>(answer.get())) != FALSE) {  // NOLINT
      (void)answer.release();  // the UI thread owns it now
    }
  }).detach();
  return S_OK;
}

HRESULT on_resource_requested(Window& w, ICoreWebView2WebResourceRequestedEventArgs* args) {
  Ref<ICoreWebView2WebResourceRequest> request;
  CoText uri;
  if (FAILED(args->get_Request(request.put())) || FAILED(request->get_Uri(uri.put()))) return S_OK;
  const std::optional<std::string> path = path_on_origin(uri.utf8(), k_webview2_origin);
  if (!path) return S_OK;
  const SchemeAnswer answer = answer_asset_request(*w.assets, *path, k_webview2_origin);
  std::string headers;
  for (const auto& [name, value] : answer.headers) headers += name + ": " + value + "\r\n";
  IStream* made = ::SHCreateMemStream(reinterpret_cast<const BYTE*>(answer.body.data()),  // NOLINT: byte view
                                      static_cast<UINT>(answer.body.size()));
  if (made == nullptr) return E_OUTOFMEMORY;
  Ref<ICoreWebView2WebResourceResponse> response;
  const HRESULT hr = w.environment->CreateWebResourceResponse(made, answer.status, widen(answer.reason).c_str(),
                                                              widen(headers).c_str(), response.put());
  made->Release();
  if (FAILED(hr)) return hr;
  return args->put_Response(response.get());
}

HRESULT on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args) {
  CoText uri;
  if (FAILED(args->get_Uri(uri.put()))) return args->put_Cancel(TRUE);
  switch (choose_navigation(uri.utf8(), k_webview2_origin, false)) {
    case NavigationChoice::Allow:
    // WebView2 turns a navigation to a generated file into a download (on_download_starting), which a
    // cancelled navigation would never become; it cannot be made a download by the host.
    case NavigationChoice::Download:
      return S_OK;
    case NavigationChoice::Refuse:
      return args->put_Cancel(TRUE);
  }
  return args->put_Cancel(TRUE);
}

HRESULT on_download_starting(ICoreWebView2DownloadStartingEventArgs* args) {
  CoText suggested;
  if (FAILED(args->get_ResultFilePath(suggested.put()))) return args->put_Cancel(TRUE);
  const std::filesystem::path proposed = core::path_from_utf8(suggested.utf8());
  const std::filesystem::path destination = download_destination(core::utf8_of_path(proposed.filename()));
  args->put_ResultFilePath(destination.wstring().c_str());
  return args->put_Handled(TRUE);  // saved where the host says, without the browser's download panel
}

HRESULT on_process_failed(Window& w, ICoreWebView2ProcessFailedEventArgs* args) {
  COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
  if (FAILED(args->get_ProcessFailedKind(&kind))) return S_OK;
  if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED ||
      kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED ||
      kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE) {
    // Posted: the view must not be closed from inside its own event.
    ::PostMessageW(w.hwnd, WM_APP + 2, 0, 0);
  }
  return S_OK;
}

void configure_view(Window& w) {
  Ref<ICoreWebView2Settings> settings;
  if (SUCCEEDED(w.view->get_Settings(settings.put()))) {
    settings->put_AreDevToolsEnabled(FALSE);
    settings->put_IsStatusBarEnabled(FALSE);
    settings->put_AreHostObjectsAllowed(FALSE);
  }
  EventRegistrationToken token{};
  w.view->AddScriptToExecuteOnDocumentCreated(w.bridge_script.c_str(), nullptr);
  w.view->AddWebResourceRequestedFilter((origin() + L"/*").c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  Window* self = &w;
  with_handler<
      Handler<ICoreWebView2WebResourceRequestedEventHandler, &IID_ICoreWebView2WebResourceRequestedEventHandler,
              ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs*>>(
      [self](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
        return on_resource_requested(*self, args);
      },
      [&](auto* h) { return w.view->add_WebResourceRequested(h, &token); });
  with_handler<Handler<ICoreWebView2WebMessageReceivedEventHandler, &IID_ICoreWebView2WebMessageReceivedEventHandler,
                       ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs*>>(
      [self](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) { return on_web_message(*self, args); },
      [&](auto* h) { return w.view->add_WebMessageReceived(h, &token); });
  for (const bool frames : {false, true}) {
    with_handler<Handler<ICoreWebView2NavigationStartingEventHandler, &IID_ICoreWebView2NavigationStartingEventHandler,
                         ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*>>(
        [](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) { return on_navigation_starting(args); },
        [&](auto* h) {
          return frames ? w.view->add_FrameNavigationStarting(h, &token) : w.view->add_NavigationStarting(h, &token);
        });
  }
  // The host opens no second window; links leave only through the ouvrir_url_externe command.
  with_handler<Handler<ICoreWebView2NewWindowRequestedEventHandler, &IID_ICoreWebView2NewWindowRequestedEventHandler,
                       ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs*>>(
      [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) { return args->put_Handled(TRUE); },
      [&](auto* h) { return w.view->add_NewWindowRequested(h, &token); });
  with_handler<Handler<ICoreWebView2ProcessFailedEventHandler, &IID_ICoreWebView2ProcessFailedEventHandler,
                       ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*>>(
      [self](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) { return on_process_failed(*self, args); },
      [&](auto* h) { return w.view->add_ProcessFailed(h, &token); });
  Ref<ICoreWebView2_4> view4;
  if (SUCCEEDED(w.view->QueryInterface(IID_ICoreWebView2_4, reinterpret_cast<void**>(view4.put())))) {  // NOLINT
    with_handler<Handler<ICoreWebView2DownloadStartingEventHandler, &IID_ICoreWebView2DownloadStartingEventHandler,
                         ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs*>>(
        [](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) { return on_download_starting(args); },
        [&](auto* h) { return view4->add_DownloadStarting(h, &token); });
  }
}

void fail_view(Window& w, std::string_view what, HRESULT hr) {
  show_error(std::string(what) + " : " + error_text(static_cast<DWORD>(hr)));
  w.exit_code = k_exit_view_failed;
  ::DestroyWindow(w.hwnd);
}

void create_view(Window& w) {
  Window* self = &w;
  const HRESULT hr = with_handler<
      Handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
              &IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT, ICoreWebView2Controller*>>(
      [self](HRESULT result, ICoreWebView2Controller* controller) -> HRESULT {
        Window& win = *self;
        if (win.hwnd == nullptr) return S_OK;  // closed meanwhile
        if (FAILED(result) || controller == nullptr) {
          fail_view(win, "Le moteur WebView2 n'a pas pu ouvrir la page", FAILED(result) ? result : E_FAIL);
          return S_OK;
        }
        win.controller.attach_new_reference(controller);
        win.controller->get_CoreWebView2(win.view.put());
        ++win.generation;
        win.ping_pending = false;
        configure_view(win);
        fit_view(win);
        win.view->Navigate(start_url().c_str());
        win.controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
        return S_OK;
      },
      [&](auto* h) { return w.environment->CreateCoreWebView2Controller(w.hwnd, h); });
  if (FAILED(hr)) fail_view(w, "Le moteur WebView2 n'a pas pu ouvrir la page", hr);
}

void on_watchdog(Window& w) {
  if (!w.view) return;
  const ULONGLONG now = ::GetTickCount64();
  if (w.ping_pending) {
    if (now - w.ping_sent_ms > static_cast<ULONGLONG>(k_page_hang_limit_ms)) restart_view(w);
    return;
  }
  w.ping_pending = true;
  w.ping_sent_ms = now;
  Window* self = &w;
  const unsigned generation = w.generation;
  with_handler<Handler<ICoreWebView2ExecuteScriptCompletedHandler, &IID_ICoreWebView2ExecuteScriptCompletedHandler,
                       HRESULT, LPCWSTR>>(
      [self, generation](HRESULT, LPCWSTR) -> HRESULT {
        if (self->generation == generation) self->ping_pending = false;
        return S_OK;
      },
      [&](auto* h) { return w.view->ExecuteScript(L"1", h); });
}

LRESULT CALLBACK window_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* w = reinterpret_cast<Window*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));  // NOLINT: Win32's user slot
  switch (message) {
    case WM_NCCREATE: {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);  // NOLINT: Win32's contract
      ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));  // NOLINT
      break;
    }
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lparam);  // NOLINT: Win32's contract
      const SIZE minimum = outer_size(core::k_window_min_width, core::k_window_min_height, dpi_of(hwnd));
      info->ptMinTrackSize = {minimum.cx, minimum.cy};
      return 0;
    }
    case WM_DPICHANGED: {
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);  // NOLINT: Win32's contract
      ::SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SIZE:
      if (w != nullptr) fit_view(*w);
      return 0;
    case WM_SETFOCUS:
      if (w != nullptr && w->controller) w->controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
      return 0;
    case WM_TIMER:
      if (w != nullptr && wparam == k_watchdog_timer) on_watchdog(*w);
      return 0;
    case k_answer_message: {
      const std::unique_ptr<Answer> answer(reinterpret_cast<Answer*>(lparam));  // NOLINT: posted by on_web_message
      if (w != nullptr) post_to_page(*w, answer->json);
      return 0;
    }
    case WM_APP + 2:
      if (w != nullptr) restart_view(*w);
      return 0;
    case WM_DESTROY:
      if (w != nullptr) {
        ::KillTimer(hwnd, k_watchdog_timer);
        if (w->controller) w->controller->Close();
        w->view.reset();
        w->controller.reset();
        w->hwnd = nullptr;
      }
      ::PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return ::DefWindowProcW(hwnd, message, wparam, lparam);
}

/// A second start brings the first window forward and ends; true when this process is the first.
bool first_instance() {
  static HANDLE mutex = ::CreateMutexW(nullptr, FALSE, k_instance_mutex);  // held for the process' lifetime
  if (mutex == nullptr || ::GetLastError() != ERROR_ALREADY_EXISTS) return true;
  // The first one may still be opening its window: give it a few seconds.
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (HWND existing = ::FindWindowW(k_window_class, nullptr); existing != nullptr) {
      if (::IsIconic(existing) != FALSE) ::ShowWindow(existing, SW_RESTORE);
      ::SetForegroundWindow(existing);
      return false;
    }
    ::Sleep(100);
  }
  return false;
}

}  // namespace

void prepare_environment(const WindowOptions& options) {
  // These would open a remote debugging port or load another browser build: only a test session may.
  if (!options.automation) {
    ::SetEnvironmentVariableW(L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", nullptr);
    ::SetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", nullptr);
    ::SetEnvironmentVariableW(L"WEBVIEW2_USER_DATA_FOLDER", nullptr);
  }
}

int run_window(const core::AssetTable& assets, const core::CommandDispatcher& commands,
               const WindowOptions& /*options*/) {
  if (!first_instance()) return 0;

  std::optional<Loader> loader = load_loader();
  if (!loader) {
    show_error(k_loader_missing);
    return k_exit_no_runtime;
  }
  CoText version;
  if (FAILED(loader->available_version(nullptr, version.put())) || version.utf8().empty()) {
    show_error(k_runtime_missing);
    return k_exit_no_runtime;
  }

  if (FAILED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  static Window w;
  w.assets = &assets;
  w.commands = &commands;
  w.loader = *loader;
  w.bridge_script = widen(bridge_script(commands, BridgeTransport::WebView2Messages));
  // The user's records live in this folder's IndexedDB: it must persist, under LOCALAPPDATA.
  w.user_data_folder = (user_data_folder() / core::path_from_utf8(core::k_application_id) / L"WebView2").wstring();

  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = window_procedure;
  window_class.hInstance = instance;
  window_class.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(1));
  window_class.hIconSm = window_class.hIcon;
  window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);  // NOLINT: Win32's convention
  window_class.lpszClassName = k_window_class;
  if (::RegisterClassExW(&window_class) == 0) return 1;

  const SIZE size = outer_size(core::k_window_width, core::k_window_height, dpi_of(nullptr));
  w.hwnd = ::CreateWindowExW(0, k_window_class, widen(core::k_product_name).c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                             CW_USEDEFAULT, size.cx, size.cy, nullptr, nullptr, instance, &w);
  if (w.hwnd == nullptr) return 1;
  ::ShowWindow(w.hwnd, SW_SHOWNORMAL);
  ::UpdateWindow(w.hwnd);

  Window* self = &w;
  const HRESULT hr = with_handler<
      Handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
              &IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT, ICoreWebView2Environment*>>(
      [self](HRESULT result, ICoreWebView2Environment* environment) -> HRESULT {
        if (self->hwnd == nullptr) return S_OK;
        if (FAILED(result) || environment == nullptr) {
          fail_view(*self, "Le moteur WebView2 n'a pas pu démarrer", FAILED(result) ? result : E_FAIL);
          return S_OK;
        }
        self->environment.attach_new_reference(environment);
        create_view(*self);
        return S_OK;
      },
      [&](auto* h) { return w.loader.create_environment(nullptr, w.user_data_folder.c_str(), nullptr, h); });
  if (FAILED(hr)) fail_view(w, "Le moteur WebView2 n'a pas pu démarrer", hr);
  ::SetTimer(w.hwnd, k_watchdog_timer, 1000, nullptr);

  MSG message{};
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  w.environment.reset();
  ::CoUninitialize();
  return w.exit_code;
}

}  // namespace ovelune::platform
