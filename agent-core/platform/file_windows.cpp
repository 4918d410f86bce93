// Files and folders on Windows. A folder is a handle opened with FILE_FLAG_BACKUP_SEMANTICS; the
// entries below it are opened through that handle itself (NtCreateFile with the folder as the root
// of the name), so that a folder renamed or swapped for a junction after it was opened cannot
// redirect them, as openat does on POSIX. Every open of an entry that must not be followed asks
// for the reparse point itself and looks at its tag.
#include "platform/file_windows.hpp"

#include <winternl.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>
#include <vector>

#include "base/wide_text_windows.hpp"
#include "platform/native_handle.hpp"

namespace orvanta::platform {
namespace {

// Not in every Windows SDK's headers.
constexpr int kErrorDirectoryNotSupported = 336;
constexpr int kFileRenameInformationEx = 65;
constexpr ULONG kRenameReplaceIfExists = 0x1;
constexpr ULONG kRenamePosixSemantics = 0x2;
constexpr NTSTATUS kStatusInvalidInfoClass = static_cast<NTSTATUS>(0xC0000003);
constexpr NTSTATUS kStatusNotImplemented = static_cast<NTSTATUS>(0xC0000002);
constexpr NTSTATUS kStatusInvalidParameter = static_cast<NTSTATUS>(0xC000000D);
constexpr NTSTATUS kStatusNotSupported = static_cast<NTSTATUS>(0xC00000BB);

Failure<int> last_error() { return fail(last_error_code()); }

// One component the system takes as the name of an entry below a folder: no separator, no ':'
// (which would name a stream of the file), not "." or "..".
bool is_entry_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of(std::string_view("\\/:\0", 4)) == std::string_view::npos;
}

Status<int> checked(BOOL ok) {
  if (!ok) return last_error();
  return done;
}

Result<UniqueHandle, int> nt_open(HANDLE root, const std::wstring& name, ACCESS_MASK access,
                                  ULONG disposition, ULONG options) {
  UNICODE_STRING text;
  text.Buffer = const_cast<wchar_t*>(name.data());
  text.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  text.MaximumLength = text.Length;
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, root, nullptr);
  IO_STATUS_BLOCK io{};
  HANDLE opened = INVALID_HANDLE_VALUE;
  const NTSTATUS status = ::NtCreateFile(&opened, access | SYNCHRONIZE | FILE_READ_ATTRIBUTES, &attributes,
                                         &io, nullptr, FILE_ATTRIBUTE_NORMAL, kShareAll, disposition,
                                         options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  if (status < 0) return fail(static_cast<int>(::RtlNtStatusToDosError(status)));
  return UniqueHandle(opened);
}

// The same file once more, following what the handle's entry stands for.
Result<UniqueHandle, int> reopen_following(HANDLE folder, const std::wstring& name, ACCESS_MASK access) {
  return nt_open(folder, name, access, FILE_OPEN, 0);
}

// What an open that must not follow a link makes of the entry it opened as itself: a link is
// refused, a reparse point that stands for no other name is opened as what it presents (and must
// still be the same file), and the kind must be the one asked for.
template <typename Reopen>
Result<UniqueHandle, int> settle(UniqueHandle own, BelowFolder how, const Reopen& reopen) {
  ASSIGN_OR_RETURN(const FileInfo info, info_of_handle(own.get()));
  if (how == BelowFolder::OpenEntry) return own;
  if (info.is_link) return fail(static_cast<int>(ERROR_CANT_RESOLVE_FILENAME));
  const bool folder = info.kind == EntryKind::Folder;
  if (how == BelowFolder::OpenFolder && !folder) return fail(static_cast<int>(ERROR_DIRECTORY));
  if (reparse_tag_of(own.get()) == 0) return own;
  ASSIGN_OR_RETURN(UniqueHandle followed, reopen());
  ASSIGN_OR_RETURN(const FileInfo presented, info_of_handle(followed.get()));
  if (!(presented.identity == info.identity)) return fail(static_cast<int>(ERROR_CANT_RESOLVE_FILENAME));
  return followed;
}

// Opens the entry at `path` as itself (its reparse point, not what it leads to).
Result<UniqueHandle, int> open_path_as_entry(std::string_view path, DWORD access) {
  ASSIGN_OR_RETURN(const std::wstring wide, wide_path(path));
  UniqueHandle handle(::CreateFileW(wide.c_str(), access | FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                    nullptr));
  if (!handle) return last_error();
  return handle;
}

// Removes the entry open as itself in `handle` (DELETE access): a file or a link, or with
// `folder` an empty folder that is no link.
Status<int> remove_opened(HANDLE handle, bool folder) {
  ASSIGN_OR_RETURN(const FileInfo info, info_of_handle(handle));
  const bool is_folder = info.kind == EntryKind::Folder;
  if (folder && !is_folder) return fail(static_cast<int>(ERROR_DIRECTORY));
  if (!folder && is_folder) return fail(kErrorDirectoryNotSupported);
  return remove_on_close(handle);
}

}  // namespace

void close_native_handle(std::intptr_t handle) { ::CloseHandle(reinterpret_cast<HANDLE>(handle)); }

Status<int> remove_on_close(HANDLE entry) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  return checked(::SetFileInformationByHandle(entry, FileDispositionInfo, &disposition, sizeof disposition));
}

Status<int> rename_handle(HANDLE entry, HANDLE folder, std::string_view to) {
  if (!is_entry_name(to)) return fail(static_cast<int>(ERROR_INVALID_NAME));
  const std::wstring target = wide_from_utf8(to);
  // The name below the folder handle goes to the system as it is: SetFileInformationByHandle may
  // take it for a path from the working folder. Both forms of the rename start with a 4-byte
  // field (the flags, or the replace switch), then the folder and the name.
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFORMATION) + target.size() * sizeof(wchar_t));
  auto* rename = reinterpret_cast<FILE_RENAME_INFORMATION*>(buffer.data());
  rename->RootDirectory = folder;
  rename->FileNameLength = static_cast<ULONG>(target.size() * sizeof(wchar_t));
  std::memcpy(rename->FileName, target.data(), rename->FileNameLength);
  IO_STATUS_BLOCK io{};
  // First with POSIX semantics, which replaces a file that others hold open (as a rename does on
  // POSIX); where the system or the file system knows no such rename, the plain one.
  const ULONG flags = kRenameReplaceIfExists | kRenamePosixSemantics;
  std::memcpy(buffer.data(), &flags, sizeof flags);
  NTSTATUS status = ::NtSetInformationFile(entry, &io, rename, static_cast<ULONG>(buffer.size()),
                                           static_cast<FILE_INFORMATION_CLASS>(kFileRenameInformationEx));
  if (status == kStatusInvalidInfoClass || status == kStatusNotImplemented ||
      status == kStatusInvalidParameter || status == kStatusNotSupported) {
    const ULONG replace = TRUE;
    std::memcpy(buffer.data(), &replace, sizeof replace);
    status = ::NtSetInformationFile(entry, &io, rename, static_cast<ULONG>(buffer.size()),
                                    static_cast<FILE_INFORMATION_CLASS>(FileRenameInformation));
  }
  if (status < 0) return fail(static_cast<int>(::RtlNtStatusToDosError(status)));
  return done;
}

Result<std::wstring, int> wide_path(std::string_view path) {
  if (path.empty() || path.find('\0') != std::string_view::npos)
    return fail(static_cast<int>(ERROR_INVALID_NAME));
  std::wstring wide = wide_from_utf8(path);
  // A path near MAX_PATH or longer reaches the system only in its verbatim form ("\\?\C:\..."),
  // which must be full and normalised, as GetFullPathNameW makes it (a folder's path stops 12
  // characters short of MAX_PATH).
  constexpr std::size_t kLongPath = MAX_PATH - 12;
  if (wide.size() < kLongPath || wide.starts_with(L"\\\\?\\") || wide.starts_with(L"\\\\.\\")) return wide;
  std::wstring full(wide.size() + MAX_PATH, L'\0');
  const DWORD size = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (size == 0) return last_error();
  if (size >= full.size()) return fail(static_cast<int>(ERROR_FILENAME_EXCED_RANGE));
  full.resize(size);
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

std::uint32_t reparse_tag_of(HANDLE handle) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)) return 0;
  if ((tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return 0;
  return tag.ReparseTag;
}

std::chrono::system_clock::time_point time_of_file_time(std::uint64_t ticks) {
  // 100-nanosecond ticks since 1601-01-01; the Unix epoch is 11644473600 seconds later.
  constexpr std::int64_t kTicksToUnixEpoch = 116444736000000000LL;
  const auto since_epoch = std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>(
      static_cast<std::int64_t>(ticks) - kTicksToUnixEpoch);
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(since_epoch));
}

Result<FileInfo, int> info_of_handle(HANDLE handle) {
  FileInfo info;
  const DWORD type = ::GetFileType(handle);
  if (type != FILE_TYPE_DISK) {
    if (type == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR) return last_error();
    return info;  // a pipe, a console, a device: Other
  }
  BY_HANDLE_FILE_INFORMATION data{};
  if (!::GetFileInformationByHandle(handle, &data)) return last_error();
  const std::uint32_t tag =
      (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? reparse_tag_of(handle) : 0;
  info.is_link = tag != 0 && is_name_surrogate(tag);
  info.kind = info.is_link                                              ? EntryKind::Other
              : (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::Folder
                                                                        : EntryKind::File;
  info.size =
      info.kind == EntryKind::File ? (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow : 0;
  info.modified = time_of_file_time((std::uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) |
                                    data.ftLastWriteTime.dwLowDateTime);
  // Windows has no permission bits; the read-only attribute is the nearest to them.
  info.mode = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
  info.identity = FileIdentity{data.dwVolumeSerialNumber,
                               (std::uint64_t{data.nFileIndexHigh} << 32) | data.nFileIndexLow};
  return info;
}

Result<UniqueHandle, int> open_below(HANDLE folder, std::string_view name, BelowFolder how,
                                     ACCESS_MASK access) {
  if (!is_entry_name(name)) return fail(static_cast<int>(ERROR_INVALID_NAME));
  const std::wstring wide = wide_from_utf8(name);
  switch (how) {
    case BelowFolder::CreateFile: return nt_open(folder, wide, access, FILE_CREATE, FILE_NON_DIRECTORY_FILE);
    case BelowFolder::CreateFolder: return nt_open(folder, wide, access, FILE_CREATE, FILE_DIRECTORY_FILE);
    default: break;
  }
  ASSIGN_OR_RETURN(UniqueHandle own, nt_open(folder, wide, access, FILE_OPEN, FILE_OPEN_REPARSE_POINT));
  return settle(std::move(own), how, [&] { return reopen_following(folder, wide, access); });
}

namespace {

// The path of the open handle when GetFinalPathNameByHandleW cannot give one that long (some
// systems hold it to MAX_PATH): the handle's path on its volume under the drive whose volume
// serial number is the handle's own, or none.
std::optional<std::wstring> long_final_path(HANDLE handle) {
  std::vector<unsigned char> buffer(sizeof(FILE_NAME_INFO) + 65536);
  if (!::GetFileInformationByHandleEx(handle, FileNameInfo, buffer.data(), static_cast<DWORD>(buffer.size())))
    return std::nullopt;
  const auto* name = reinterpret_cast<const FILE_NAME_INFO*>(buffer.data());
  BY_HANDLE_FILE_INFORMATION data{};
  if (!::GetFileInformationByHandle(handle, &data)) return std::nullopt;
  const DWORD drives = ::GetLogicalDrives();
  for (wchar_t letter = L'A'; letter <= L'Z'; ++letter) {
    if ((drives & (1u << (letter - L'A'))) == 0) continue;
    const wchar_t root[] = {letter, L':', L'\\', L'\0'};
    DWORD serial = 0;
    if (::GetVolumeInformationW(root, nullptr, 0, &serial, nullptr, nullptr, nullptr, 0) &&
        serial == data.dwVolumeSerialNumber)
      return L"\\\\?\\" + std::wstring(root, 2) +
             std::wstring(name->FileName, name->FileNameLength / sizeof(wchar_t));
  }
  return std::nullopt;
}

}  // namespace

Result<std::string, int> final_path_of(HANDLE handle) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size = ::GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (size == 0) {
      const int error = last_error_code();
      if (error != ERROR_MORE_DATA) return fail(error);
      std::optional<std::wstring> long_path = long_final_path(handle);
      if (!long_path) return fail(error);
      path = std::move(*long_path);
      break;
    }
    if (size < path.size()) {
      path.resize(size);
      break;
    }
    path.resize(size + 1);
  }
  // "\\?\C:\x" is "C:\x", "\\?\UNC\server\share\x" is "\\server\share\x", as long as the plain
  // form stays within the length every program takes.
  std::wstring plain;
  if (path.size() >= 7 && path.compare(0, 4, L"\\\\?\\") == 0 && path[5] == L':' && path[6] == L'\\') {
    plain = path.substr(4);
  } else if (path.size() >= 8 && path.compare(0, 8, L"\\\\?\\UNC\\") == 0) {
    plain = L"\\\\" + path.substr(8);
  }
  if (!plain.empty() && plain.size() < MAX_PATH) path = std::move(plain);
  return utf8_from_wide(path);
}

// --- File ---

Result<File, int> File::open_for_reading(std::string_view path) {
  ASSIGN_OR_RETURN(const std::wstring wide, wide_path(path));
  // A folder opens too, as it does on POSIX; reading it fails.
  UniqueHandle handle(::CreateFileW(wide.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle) return last_error();
  return adopt_file(std::move(handle));
}

Result<File, int> File::duplicate() const {
  HANDLE copy = nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), handle_of(*this), ::GetCurrentProcess(), &copy, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
    return last_error();
  return adopt_file(UniqueHandle(copy));
}

Result<FileInfo, int> File::info() const { return info_of_handle(handle_of(*this)); }

namespace {

// One ReadFile of at most `size` bytes, at `at` when given; 0 at the end of the file (and of a
// pipe whose writer is gone).
Result<std::size_t, int> read_once(HANDLE handle, char* buffer, std::size_t size, const std::uint64_t* at) {
  const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1U << 30));
  OVERLAPPED where{};
  if (at != nullptr) {
    where.Offset = static_cast<DWORD>(*at);
    where.OffsetHigh = static_cast<DWORD>(*at >> 32);
  }
  DWORD got = 0;
  if (!::ReadFile(handle, buffer, wanted, &got, at != nullptr ? &where : nullptr)) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) return std::size_t{0};
    return fail(static_cast<int>(error));
  }
  return static_cast<std::size_t>(got);
}

}  // namespace

Result<std::size_t, int> File::read(char* buffer, std::size_t size) {
  return read_once(handle_of(*this), buffer, size, nullptr);
}

Result<std::size_t, int> File::read_at(std::uint64_t offset, char* buffer, std::size_t size) const {
  // A read at an offset moves a synchronous handle's position: it is put back after it.
  const HANDLE handle = handle_of(*this);
  LARGE_INTEGER position{};
  const LARGE_INTEGER zero{};
  if (!::SetFilePointerEx(handle, zero, &position, FILE_CURRENT)) return last_error();
  Result<std::size_t, int> got = read_once(handle, buffer, size, &offset);
  ::SetFilePointerEx(handle, position, nullptr, FILE_BEGIN);
  return got;
}

Status<int> File::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1U << 30));
    if (!::WriteFile(handle_of(*this), bytes.data(), piece, &written, nullptr)) return last_error();
    bytes.remove_prefix(written);
  }
  return done;
}

Status<int> File::rewind() {
  const LARGE_INTEGER zero{};
  return checked(::SetFilePointerEx(handle_of(*this), zero, nullptr, FILE_BEGIN));
}

Status<int> File::flush() { return checked(::FlushFileBuffers(handle_of(*this))); }

std::string File::own_path() const {
  // Windows has no name for an open handle; the file's final path is where it is now. Libraries
  // that open files with the C runtime's narrow functions read a name in the ANSI code page, so a
  // path beyond ASCII is given by its short form where the volume keeps one.
  Result<std::string, int> path = final_path_of(handle_of(*this));
  if (!path) return std::string();
  const auto ascii = [](std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  };
  if (ascii(*path)) return *path;
  const std::wstring wide = wide_from_utf8(*path);
  std::wstring short_path(wide.size() + 1, L'\0');
  const DWORD size =
      ::GetShortPathNameW(wide.c_str(), short_path.data(), static_cast<DWORD>(short_path.size()));
  if (size == 0 || size >= short_path.size()) return *path;
  short_path.resize(size);
  std::string short_text = utf8_from_wide(short_path);
  return ascii(short_text) ? short_text : *path;
}

Status<int> File::close() {
  if (handle_ == -1) return fail(static_cast<int>(ERROR_INVALID_HANDLE));
  return checked(::CloseHandle(reinterpret_cast<HANDLE>(std::exchange(handle_, -1))));
}

// --- Folder ---

Result<Folder, int> Folder::open(std::string_view path, bool follow_link) {
  ASSIGN_OR_RETURN(const std::wstring wide, wide_path(path));
  const auto open_path = [&wide](DWORD flags) -> Result<UniqueHandle, int> {
    UniqueHandle handle(::CreateFileW(wide.c_str(), kFolderAccess, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr));
    if (!handle) return last_error();
    return handle;
  };
  if (follow_link) {
    ASSIGN_OR_RETURN(UniqueHandle handle, open_path(0));
    ASSIGN_OR_RETURN(const FileInfo info, info_of_handle(handle.get()));
    if (info.kind != EntryKind::Folder) return fail(static_cast<int>(ERROR_DIRECTORY));
    return adopt_folder(std::move(handle));
  }
  ASSIGN_OR_RETURN(UniqueHandle own, open_path(FILE_FLAG_OPEN_REPARSE_POINT));
  ASSIGN_OR_RETURN(UniqueHandle settled,
                   settle(std::move(own), BelowFolder::OpenFolder, [&] { return open_path(0); }));
  return adopt_folder(std::move(settled));
}

Result<Folder, int> Folder::duplicate() const {
  // A handle of its own (not a copy of this one), so that a listing through it has its own place.
  UniqueHandle copy(::ReOpenFile(handle_of(*this), kFolderAccess, kShareAll, FILE_FLAG_BACKUP_SEMANTICS));
  if (!copy) return last_error();
  return adopt_folder(std::move(copy));
}

Result<FileInfo, int> Folder::info() const { return info_of_handle(handle_of(*this)); }

Result<Folder, int> Folder::open_folder(std::string_view name) const {
  ASSIGN_OR_RETURN(UniqueHandle handle, open_below(handle_of(*this), name, BelowFolder::OpenFolder,
                                                   FILE_LIST_DIRECTORY | FILE_TRAVERSE));
  return adopt_folder(std::move(handle));
}

Result<File, int> Folder::open_file(std::string_view name) const {
  ASSIGN_OR_RETURN(UniqueHandle handle,
                   open_below(handle_of(*this), name, BelowFolder::OpenFile, GENERIC_READ));
  return adopt_file(std::move(handle));
}

Result<File, int> Folder::create_file(std::string_view name, FileMode /*mode*/) const {
  // Windows has no permission bits: a new file gets the folder's inherited access list.
  ASSIGN_OR_RETURN(UniqueHandle handle, open_below(handle_of(*this), name, BelowFolder::CreateFile,
                                                   GENERIC_READ | GENERIC_WRITE | DELETE));
  return adopt_file(std::move(handle));
}

Result<FileInfo, int> Folder::entry_info(std::string_view name) const {
  ASSIGN_OR_RETURN(UniqueHandle handle, open_below(handle_of(*this), name, BelowFolder::OpenEntry, 0));
  return info_of_handle(handle.get());
}

Status<int> Folder::make_folder(std::string_view name) const {
  ASSIGN_OR_RETURN(const UniqueHandle made,
                   open_below(handle_of(*this), name, BelowFolder::CreateFolder, FILE_LIST_DIRECTORY));
  return done;
}

Status<int> Folder::remove_file(std::string_view name) const {
  ASSIGN_OR_RETURN(const UniqueHandle entry,
                   open_below(handle_of(*this), name, BelowFolder::OpenEntry, DELETE));
  return remove_opened(entry.get(), false);
}

Status<int> Folder::remove_folder(std::string_view name) const {
  ASSIGN_OR_RETURN(const UniqueHandle entry,
                   open_below(handle_of(*this), name, BelowFolder::OpenEntry, DELETE));
  return remove_opened(entry.get(), true);
}

Status<int> Folder::rename(std::string_view from, std::string_view to) const {
  if (!is_entry_name(to)) return fail(static_cast<int>(ERROR_INVALID_NAME));
  ASSIGN_OR_RETURN(const UniqueHandle entry,
                   open_below(handle_of(*this), from, BelowFolder::OpenEntry, DELETE));
  return rename_handle(entry.get(), handle_of(*this), to);
}

// NTFS keeps a folder's changes in its journal, and Windows flushes no folder handle opened only
// to read it: there is nothing more to do.
Status<int> Folder::flush() const { return done; }

// --- paths ---

Result<FileInfo, int> link_info(std::string_view path) {
  ASSIGN_OR_RETURN(const UniqueHandle entry, open_path_as_entry(path, 0));
  return info_of_handle(entry.get());
}

Status<int> remove_file(std::string_view path) {
  ASSIGN_OR_RETURN(const UniqueHandle entry, open_path_as_entry(path, DELETE));
  return remove_opened(entry.get(), false);
}

Status<int> remove_folder(std::string_view path) {
  ASSIGN_OR_RETURN(const UniqueHandle entry, open_path_as_entry(path, DELETE));
  return remove_opened(entry.get(), true);
}

Status<int> rename_entry(std::string_view from, std::string_view to) {
  ASSIGN_OR_RETURN(const std::wstring source, wide_path(from));
  ASSIGN_OR_RETURN(const std::wstring target, wide_path(to));
  return checked(::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING));
}

namespace file_error {
int invalid_argument() { return ERROR_INVALID_NAME; }
int not_found() { return ERROR_FILE_NOT_FOUND; }
bool is_not_found(int error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }
int not_a_folder() { return ERROR_DIRECTORY; }
int is_a_folder() { return kErrorDirectoryNotSupported; }
int too_many_links() { return ERROR_CANT_RESOLVE_FILENAME; }
int too_big() { return ERROR_FILE_TOO_LARGE; }
int io() { return ERROR_IO_DEVICE; }
}  // namespace file_error

}  // namespace orvanta::platform
