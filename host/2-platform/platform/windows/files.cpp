/*
 * Windows file writes with a durable replace, an append log with undo, and bounded reads.
 * write_file_atomically creates the parent folders and writes the content into a new randomly
 * named temporary in the same folder. It flushes it, closes it and renames it over the target with
 * write-through, and deletes the temporary on any failure. remove_leftover_temporaries deletes
 * temporaries of one target that a crash left behind; FileReplacer only delegates to the atomic
 * write. FileAppender keeps one handle open and tracks the end offset and the offset before the
 * last append, so a failed append, or the last one taken back, is cut off the file.
 */
#include "platform/files.hpp"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "platform/net.hpp"
#include "platform/windows/win_text.hpp"

namespace ovelune::platform {
namespace {

using windows_detail::error_text;

// 16 hexadecimal digits, two per random byte, so 8 bytes are drawn.
constexpr std::size_t k_suffix_length = 16;
constexpr std::string_view k_hex_digits = "0123456789abcdef";
constexpr std::wstring_view k_temporary_extension = L".tmp";

// A reader without FILE_SHARE_DELETE, or an antivirus scanning the new file, holds a file for a
// moment: such a refusal is tried again for about a second before it is reported.
constexpr int k_sharing_retries = 40;
// 40 retries of 25 ms give the one second of waiting, plus the time of the calls themselves.
constexpr auto k_sharing_pause = std::chrono::milliseconds(25);

// Access denied is retried as well, so a real permission refusal is reported only after the full
// retry period.
bool is_sharing_refusal(DWORD code) {
  return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION || code == ERROR_ACCESS_DENIED;
}

// Owns one Win32 handle; both INVALID_HANDLE_VALUE and null count as empty, and a move leaves the
// source empty so the handle is closed once.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() { reset(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  Handle(Handle&& other) noexcept : h_(std::exchange(other.h_, INVALID_HANDLE_VALUE)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      reset();
      h_ = std::exchange(other.h_, INVALID_HANDLE_VALUE);
    }
    return *this;
  }
  [[nodiscard]] bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  [[nodiscard]] HANDLE get() const { return h_; }
  void reset() {
    if (valid()) ::CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE h_ = INVALID_HANDLE_VALUE;
};

// Builds the chain from the root down by recursing on the parent first; the parent_path() !=
// folder test stops at a root, whose parent is itself. ERROR_ALREADY_EXISTS is accepted so a
// folder made meanwhile by someone else is not a failure.
Statut make_folders(const std::filesystem::path& folder) {
  if (folder.empty()) return Rien{};
  std::error_code ec;
  if (std::filesystem::is_directory(folder, ec)) return Rien{};
  if (folder.has_parent_path() && folder.parent_path() != folder) {
    if (Statut parent = make_folders(folder.parent_path()); !parent) return parent;
  }
  if (::CreateDirectoryW(folder.c_str(), nullptr) == FALSE && ::GetLastError() != ERROR_ALREADY_EXISTS) {
    return echec(error_text(::GetLastError()));
  }
  return Rien{};
}

/// "." + file name + "." + random hexadecimal suffix + ".tmp", in the file's own folder.
std::wstring temporary_prefix(const std::filesystem::path& path) { return L"." + path.filename().wstring() + L"."; }

bool is_temporary_of(const std::wstring& name, const std::wstring& prefix) {
  // The length is checked first. With prefix ".data.json." (11 characters) a match is exactly 11 +
  // 16 + 4 = 31 characters long.
  if (name.size() != prefix.size() + k_suffix_length + k_temporary_extension.size()) return false;
  if (!name.starts_with(prefix) || !name.ends_with(k_temporary_extension)) return false;
  for (std::size_t i = prefix.size(); i < prefix.size() + k_suffix_length; ++i) {
    const wchar_t c = name[i];
    // Only lowercase digits are accepted, matching k_hex_digits, so a user's file of similar name
    // with uppercase hex is kept.
    if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'))) return false;
  }
  return true;
}

struct Temporary {
  Handle file;
  std::filesystem::path path;
};

Result<Temporary> create_temporary(const std::filesystem::path& path) {
  std::byte random[k_suffix_length / 2];
  if (Statut filled = fill_random(random); !filled) return echec(filled.erreur());
  std::wstring suffix;
  for (std::byte b : random) {
    // High nibble then low nibble: byte 0x3c becomes "3c".
    suffix += static_cast<wchar_t>(k_hex_digits[std::to_integer<unsigned>(b) >> 4U]);
    suffix += static_cast<wchar_t>(k_hex_digits[std::to_integer<unsigned>(b) & 15U]);
  }
  Temporary temporary;
  temporary.path = path.parent_path() / (temporary_prefix(path) + suffix + std::wstring(k_temporary_extension));
  temporary.file = Handle(
      ::CreateFileW(temporary.path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!temporary.file.valid()) return echec(error_text(::GetLastError()));
  return temporary;
}

Statut write_and_flush(HANDLE file, std::string_view content) {
  std::size_t written = 0;
  while (written < content.size()) {
    // Each call writes at most 2^30 bytes so the count fits a DWORD; a short write just leaves
    // more for the next turn of the loop.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(content.size() - written, 1U << 30U));
    DWORD n = 0;
    if (::WriteFile(file, content.data() + written, chunk, &n, nullptr) == FALSE) {
      return echec(error_text(::GetLastError()));
    }
    written += n;
  }
  // The data is flushed before the rename so the target never names a file whose content has not
  // reached the disk.
  if (::FlushFileBuffers(file) == FALSE) return echec(error_text(::GetLastError()));
  return Rien{};
}

// Renames over the old file, written through to the disk before it returns.
Statut move_into_place(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Attempts 0 to 40 make up to 41 tries; only a sharing refusal is retried.
  for (int attempt = 0;; ++attempt) {
    if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE) {
      return Rien{};
    }
    const DWORD code = ::GetLastError();
    if (!is_sharing_refusal(code) || attempt >= k_sharing_retries) return echec(error_text(code));
    std::this_thread::sleep_for(k_sharing_pause);
  }
}

}  // namespace

void remove_leftover_temporaries(const std::filesystem::path& path) {
  const std::wstring prefix = temporary_prefix(path);
  std::error_code ec;
  // An iteration error quietly ends the sweep, and DeleteFileW failures are ignored; only exact
  // temporary names of this file that are regular files are removed.
  for (std::filesystem::directory_iterator it(path.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    const std::wstring name = it->path().filename().wstring();
    if (is_temporary_of(name, prefix) && it->is_regular_file(ec)) ::DeleteFileW(it->path().c_str());
  }
}

// Windows flushes no folder: MOVEFILE_WRITE_THROUGH makes the rename itself durable before it returns.
Statut write_file_atomically(const std::filesystem::path& path, std::string_view content) {
  if (Statut made = make_folders(path.parent_path()); !made) return made;
  Result<Temporary> created = create_temporary(path);
  if (!created) return echec(created.erreur());
  Temporary& temporary = created.value();
  Statut flushed = write_and_flush(temporary.file.get(), content);
  // The temporary was opened without sharing, so its handle must be closed before it can be
  // renamed.
  temporary.file.reset();
  if (flushed) flushed = move_into_place(temporary.path, path);
  // After any failure past creation the temporary is deleted, leaving the old target untouched.
  if (!flushed) ::DeleteFileW(temporary.path.c_str());
  return flushed;
}

// Windows renames cannot exchange two files: each replacement writes a new temporary file and moves it
// over the old one, which a reader that opened it with FILE_SHARE_DELETE keeps whole.
struct FileReplacer::Handles {
  std::filesystem::path path;
};

FileReplacer::FileReplacer(std::filesystem::path path) : handles_(std::make_unique<Handles>()) {
  handles_->path = std::move(path);
}

FileReplacer::~FileReplacer() = default;

const std::filesystem::path& FileReplacer::path() const { return handles_->path; }

Statut FileReplacer::replace(std::string_view content) { return write_file_atomically(handles_->path, content); }

// Nothing to wait for: each replace has already finished and been written through when it returns.
void FileReplacer::settle() {}

FileAppender::FileAppender(std::filesystem::path path) : path_(std::move(path)) {}

FileAppender::~FileAppender() { close(); }

void FileAppender::close() {
  if (handle_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = -1;
}

Statut FileAppender::append(std::string_view content) {
  // Opened on the first append: OPEN_ALWAYS creates the file if needed, sharing read and delete
  // lets readers and a replacement proceed, and end_ starts at the current size so appends follow
  // what is there.
  if (handle_ == -1) {
    if (Statut made = make_folders(path_.parent_path()); !made) return made;
    const HANDLE file = ::CreateFileW(path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return echec(error_text(::GetLastError()));
    LARGE_INTEGER size{};
    if (::GetFileSizeEx(file, &size) == FALSE) {
      const DWORD code = ::GetLastError();
      ::CloseHandle(file);
      return echec(error_text(code));
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
    end_ = static_cast<std::uint64_t>(size.QuadPart);
  }
  const HANDLE file = reinterpret_cast<HANDLE>(handle_);
  LARGE_INTEGER at{};
  at.QuadPart = static_cast<LONGLONG>(end_);
  // Writing at the tracked end_ rather than in append mode keeps the start of this append known,
  // so a failed write can be cut back to it.
  Statut outcome = ::SetFilePointerEx(file, at, nullptr, FILE_BEGIN) != FALSE ? write_and_flush(file, content)
                                                                             : Statut(echec(error_text(::GetLastError())));
  if (!outcome) {
    // The part that went in would sit before the next append's line: cut it off.
    if (::SetFilePointerEx(file, at, nullptr, FILE_BEGIN) == FALSE || ::SetEndOfFile(file) == FALSE) close();
    return outcome;
  }
  // Example: a 100-byte file given 20 bytes gives before_last_ 100 and end_ 120.
  before_last_ = end_;
  end_ += content.size();
  return Rien{};
}

Statut FileAppender::take_back_last() {
  // Only the latest append can be removed: after one take-back before_last_ equals end_, so a
  // second call does nothing.
  if (handle_ == -1 || before_last_ == end_) return Rien{};
  const HANDLE file = reinterpret_cast<HANDLE>(handle_);
  LARGE_INTEGER at{};
  at.QuadPart = static_cast<LONGLONG>(before_last_);
  if (::SetFilePointerEx(file, at, nullptr, FILE_BEGIN) == FALSE || ::SetEndOfFile(file) == FALSE ||
      ::FlushFileBuffers(file) == FALSE) {
    const DWORD code = ::GetLastError();
    close();
    return echec(error_text(code));
  }
  end_ = before_last_;
  return Rien{};
}

// Failures carry only the system's text, so running out of space is recognised by comparing
// messages.
std::string out_of_space_text() { return error_text(ERROR_DISK_FULL); }

bool is_out_of_space(std::string_view failure) {
  // Both the disk-full and the handle disk-full codes count.
  return failure == error_text(ERROR_DISK_FULL) || failure == error_text(ERROR_HANDLE_DISK_FULL);
}

// Nothing when the file is missing, stays locked past the retries, is a folder, is larger than
// max_bytes or fails to read. The size is checked before anything is allocated.
std::optional<std::string> read_small_file(const std::filesystem::path& path, std::size_t max_bytes) {
  Handle file;
  for (int attempt = 0;; ++attempt) {
    // Shared for deletion too, so that a replacement of the file can go ahead while it is read.
    file = Handle(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.valid()) break;
    if (!is_sharing_refusal(::GetLastError()) || attempt >= k_sharing_retries) return std::nullopt;
    std::this_thread::sleep_for(k_sharing_pause);
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileInformationByHandle(file.get(), &info) == FALSE ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return std::nullopt;
  }
  const std::uint64_t size = (std::uint64_t{info.nFileSizeHigh} << 32U) | info.nFileSizeLow;
  if (size > max_bytes) return std::nullopt;
  std::string content(static_cast<std::size_t>(size), '\0');
  std::size_t done = 0;
  while (done < content.size()) {
    DWORD n = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(content.size() - done, 1U << 30U));
    if (::ReadFile(file.get(), content.data() + done, chunk, &n, nullptr) == FALSE) return std::nullopt;
    // A file that shrank during the read ends the loop early, and the resize below keeps only what
    // was read.
    if (n == 0) break;
    done += n;
  }
  content.resize(done);
  return content;
}

}  // namespace ovelune::platform
