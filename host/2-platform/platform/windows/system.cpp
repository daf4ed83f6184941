#include <windows.h>
// After windows.h:
#include <fcntl.h>
#include <io.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <vector>

#include "core/paths.hpp"
#include "core/text.hpp"
#include "platform/platform.hpp"
#include "platform/windows/win_text.hpp"

namespace ovelune::platform {
namespace {

using windows_detail::error_text;
using windows_detail::narrow;
using windows_detail::widen;

std::optional<std::filesystem::path> known_folder(const KNOWNFOLDERID& id) {
  PWSTR raw = nullptr;
  std::optional<std::filesystem::path> out;
  if (SUCCEEDED(::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &raw)) && raw != nullptr) {
    out = std::filesystem::path(std::wstring(raw));
  }
  ::CoTaskMemFree(raw);
  return out;
}

// COM for the shell's handlers, on whichever thread opens a file: set up and torn down around the call.
struct ComForThisCall {
  bool initialised = SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
  ComForThisCall() = default;
  ComForThisCall(const ComForThisCall&) = delete;
  ComForThisCall& operator=(const ComForThisCall&) = delete;
  ~ComForThisCall() {
    if (initialised) ::CoUninitialize();
  }
};

// The shell puts a link into the browser's command line ("browser.exe" "%1"): a space or a double quote
// left in it would end the argument there and pass the rest as further options. Characters that are
// never valid in a URL are percent-encoded, as a browser would before sending it.
std::string escaped_for_command_line(std::string_view target) {
  const bool is_url = target.starts_with("https://") || target.starts_with("http://");
  if (!is_url) return std::string(target);
  constexpr std::string_view hex = "0123456789ABCDEF";
  std::string out;
  for (const char c : target) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F || std::string_view("\"<>\\^`{|}").find(c) != std::string_view::npos) {
      out += '%';
      out += hex[byte >> 4U];
      out += hex[byte & 15U];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> environment(const char* name) {
  const std::wstring wide_name = widen(name);
  std::vector<wchar_t> buffer(256);
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD length = ::GetEnvironmentVariableW(wide_name.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (length < buffer.size()) return narrow(std::wstring_view(buffer.data(), length));
    buffer.resize(length);
  }
}

std::optional<std::filesystem::path> user_documents_folder() { return known_folder(FOLDERID_Documents); }

std::filesystem::path temporary_folder() {
  wchar_t buffer[MAX_PATH + 2] = {};
  const DWORD length = ::GetTempPathW(MAX_PATH + 2, buffer);
  if (length == 0 || length > MAX_PATH + 1) return std::filesystem::path(L"C:\\Windows\\Temp");
  return std::filesystem::path(std::wstring(buffer, length));
}

std::filesystem::path user_data_folder() {
  if (auto appdata = environment("LOCALAPPDATA"); appdata && !appdata->empty()) return core::path_from_utf8(*appdata);
  if (auto folder = known_folder(FOLDERID_LocalAppData)) return *folder;
  return temporary_folder();
}

Result<Rien> open_with_default_application(const std::string& target) {
  if (target.find('\0') != std::string::npos) return echec("caractère nul dans le chemin ou l'adresse");
  const ComForThisCall com;
  const std::wstring wide = widen(escaped_for_command_line(target));
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // No error box of the shell's own: the failure comes back to the caller as text.
  info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  info.lpVerb = L"open";
  info.lpFile = wide.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (::ShellExecuteExW(&info) == FALSE) return echec(error_text(::GetLastError()));
  return Rien{};
}

std::optional<std::string> machine_identifier() {
  wchar_t value[128] = {};
  DWORD size = sizeof value;
  // The 64-bit view: a 32-bit view of this key does not hold the value.
  const LSTATUS rc = ::RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", L"MachineGuid",
                                    RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, value, &size);
  if (rc != ERROR_SUCCESS) return std::nullopt;
  const std::string id(text::trim(narrow(value)));
  if (id.empty()) return std::nullopt;
  return id;
}

void release_free_memory() { ::HeapCompact(::GetProcessHeap(), 0); }

void prepare_standard_streams() {
  // Started from a console window, a GUI-subsystem program has no standard streams of its own.
  if (::GetStdHandle(STD_OUTPUT_HANDLE) == nullptr && ::AttachConsole(ATTACH_PARENT_PROCESS) != FALSE) {
    (void)std::freopen("CONOUT$", "w", stdout);  // NOLINT(cppcoreguidelines-owning-memory)
    (void)std::freopen("CONOUT$", "w", stderr);  // NOLINT(cppcoreguidelines-owning-memory)
    (void)std::freopen("CONIN$", "r", stdin);    // NOLINT(cppcoreguidelines-owning-memory)
  }
  // Text mode would end every answer in CR LF and take a 0x1A byte in a request for the end of input.
  (void)::_setmode(::_fileno(stdin), _O_BINARY);
  (void)::_setmode(::_fileno(stdout), _O_BINARY);
  (void)::_setmode(::_fileno(stderr), _O_BINARY);
}

}  // namespace ovelune::platform
