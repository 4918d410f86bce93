// Child processes on Windows: CreateProcessW without a console window, the standard input on NUL
// (or the caller's file), the outputs on overlapped named pipes read through the runtime's I/O
// completion port, and a job object per child that the agent alone holds.
//
// The job object is what ends a child for good. Its kill-on-close limit ends every process in
// it when the agent closes the job, by dropping the child or by ending itself, however it ends.
// A single child's job lets the processes it starts leave silently, so that killing it spares
// them as the POSIX build does; a whole tree's job keeps every process the command starts, in
// whatever way, so that ending the job ends them all (on POSIX the reaper program does this).
// The runtime's headers come first: Boost.Asio includes winsock2.h, which must precede windows.h.
#include "platform/child_process.hpp"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <boost/asio/windows/object_handle.hpp>
#include <boost/asio/windows/stream_handle.hpp>

#include "base/error_text_windows.hpp"
#include "base/wide_text_windows.hpp"
#include "platform/child_spec_checks.hpp"
#include "platform/command_line.hpp"
#include "platform/path_text.hpp"
#include "platform/unique_handle_windows.hpp"

namespace orvanta::platform {
namespace {

namespace asio = async::asio;

// The exit code of a child that the agent kills.
constexpr UINT kKilledExitCode = 1;
// How often the end of a whole tree is looked for: a job object signals no end of its
// processes that the runtime can wait on.
constexpr std::chrono::milliseconds kTreeLook{20};
constexpr DWORD kPipeBuffer = 64 * 1024;

std::string error_text(const boost::system::error_code& error) {
  if (error.category() == boost::system::system_category()) {
    return windows_error_text(static_cast<DWORD>(error.value()));
  }
  return error.message();
}

// Cancellation of the awaiting task ends every wait here with an exception, as it does for any
// other awaited operation of the runtime.
void throw_if_aborted(const boost::system::error_code& error) {
  if (error == asio::error::operation_aborted) throw boost::system::system_error(error);
}

struct PipeEnds {
  UniqueHandle read;   // the agent's: overlapped, not inherited
  UniqueHandle write;  // the child's: inheritable
};

// An anonymous pipe has no overlapped reads, so each output is a named pipe of its own with a
// name nobody else holds: the first instance of that name, for this machine's processes only.
Result<PipeEnds> open_pipe() {
  static std::atomic<std::uint64_t> next{0};
  for (;;) {
    const std::wstring name = L"\\\\.\\pipe\\orvanta-agent-" + std::to_wstring(::GetCurrentProcessId()) +
                              L"-" + std::to_wstring(next.fetch_add(1)) + L"-" +
                              std::to_wstring(::GetTickCount64());
    UniqueHandle read(::CreateNamedPipeW(
        name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, kPipeBuffer, 0,
        nullptr));
    if (!read) {
      if (::GetLastError() == ERROR_ACCESS_DENIED) continue;  // the name is taken
      return fail(last_error_text());
    }
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    UniqueHandle write(::CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inherited, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!write) return fail(last_error_text());
    return PipeEnds{std::move(read), std::move(write)};
  }
}

// The child's standard input: an inheritable copy of the caller's file, or NUL.
Result<UniqueHandle> open_input(std::intptr_t caller_file) {
  if (caller_file != -1) {
    HANDLE copy = nullptr;
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the caller's handle, carried as a number
    if (!::DuplicateHandle(::GetCurrentProcess(), reinterpret_cast<HANDLE>(caller_file),
                           ::GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS)) {
      return fail(last_error_text());
    }
    return UniqueHandle(copy);
  }
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  UniqueHandle null_device(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!null_device) return fail(last_error_text());
  return null_device;
}

// The job that holds the child: ended when the agent closes it, and holding the child to the
// memory and processor-time limits its ChildSpec gives.
Result<UniqueHandle> open_job(const ChildSpec& spec) {
  UniqueHandle job(::CreateJobObjectW(nullptr, nullptr));
  if (!job) return fail(last_error_text());
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  DWORD flags =
      JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | (spec.whole_tree ? 0 : JOB_OBJECT_LIMIT_SILENT_BREAKAWAY_OK);
  if (spec.memory_limit_bytes > 0) {
    flags |= JOB_OBJECT_LIMIT_PROCESS_MEMORY;
    limits.ProcessMemoryLimit = static_cast<SIZE_T>(spec.memory_limit_bytes);
  }
  if (spec.cpu_time_limit.count() > 0) {
    flags |= JOB_OBJECT_LIMIT_PROCESS_TIME;
    constexpr std::int64_t kTicksPerSecond = 10'000'000;  // the limit counts 100 ns ticks
    limits.BasicLimitInformation.PerProcessUserTimeLimit.QuadPart =
        spec.cpu_time_limit.count() * kTicksPerSecond;
  }
  limits.BasicLimitInformation.LimitFlags = flags;
  if (!::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    return fail(last_error_text());
  }
  return job;
}

// The startup attributes that name the only handles the child inherits.
class InheritedHandles {
 public:
  explicit InheritedHandles(std::vector<HANDLE> handles) : handles_(std::move(handles)) {}
  InheritedHandles(const InheritedHandles&) = delete;
  InheritedHandles& operator=(const InheritedHandles&) = delete;
  ~InheritedHandles() {
    if (ready_) ::DeleteProcThreadAttributeList(list());
  }

  Status<> prepare() {
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    if (!::InitializeProcThreadAttributeList(list(), 1, 0, &size)) return fail(last_error_text());
    ready_ = true;
    if (!::UpdateProcThreadAttribute(list(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                     handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
      return fail(last_error_text());
    }
    return done;
  }

  LPPROC_THREAD_ATTRIBUTE_LIST list() {
    return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
  }

 private:
  std::vector<HANDLE> handles_;
  std::vector<char> storage_;
  bool ready_ = false;
};

// The program as a full path, taken from the agent's own working folder when relative.
Result<std::wstring> full_program_path(const std::string& program) {
  std::error_code error;
  const std::filesystem::path full = std::filesystem::absolute(path_from_utf8(program), error);
  if (error) return fail(orvanta::error_text(error));
  return full.wstring();
}

// Waits until `handle` is signalled. The object handle's wait knows no cancellation of its own,
// so the task's cancellation cancels the handle's waits.
async::Task<boost::system::error_code> wait_signalled(asio::windows::object_handle& handle) {
  asio::cancellation_state state = co_await asio::this_coro::cancellation_state;
  asio::cancellation_slot slot = state.slot();
  if (slot.is_connected()) slot.assign([&handle](asio::cancellation_type) { handle.cancel(); });
  boost::system::error_code error;
  co_await handle.async_wait(asio::redirect_error(asio::use_awaitable, error));
  if (slot.is_connected()) slot.clear();
  co_return error;
}

}  // namespace

struct OutputPipe::Native {
  asio::windows::stream_handle pipe;
};

struct ChildProcess::State {
  async::Executor executor;
  int pid = -1;
  bool whole_tree = false;
  asio::windows::object_handle process;  // signalled once the child has ended
  UniqueHandle job;
  std::optional<std::int32_t> exit_status;  // set once the child has been seen to end
};

namespace {

OutputPipe output_pipe(const async::Executor& executor, UniqueHandle read_end) {
  return OutputPipe(std::unique_ptr<OutputPipe::Native, OutputPipe::NativeDeleter>(
      new OutputPipe::Native{asio::windows::stream_handle(executor, read_end.release())}));
}

// The child's end, read without waiting; none while it runs.
Result<std::optional<std::int32_t>> ended(ChildProcess::State& state) {
  DWORD code = 0;
  if (!::GetExitCodeProcess(state.process.native_handle(), &code)) return fail(last_error_text());
  if (code == STILL_ACTIVE && ::WaitForSingleObject(state.process.native_handle(), 0) != WAIT_OBJECT_0) {
    return std::optional<std::int32_t>();
  }
  // The 32 bits of the code read as a signed number, so that 0xC0000005 is -1073741819.
  return std::optional<std::int32_t>(static_cast<std::int32_t>(code));
}

Result<bool> tree_ended(const ChildProcess::State& state) {
  JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
  if (!::QueryInformationJobObject(state.job.get(), JobObjectBasicAccountingInformation, &accounting,
                                   sizeof accounting, nullptr)) {
    return fail(last_error_text());
  }
  return accounting.ActiveProcesses == 0;
}

}  // namespace

Result<ChildProcess> ChildProcess::start(const async::Executor& executor, const ChildSpec& spec) {
  if (auto clean = check_no_nul(spec); !clean) return fail(clean.error());
  ASSIGN_OR_RETURN(const std::wstring program, full_program_path(spec.program));
  std::wstring command_line =
      wide_from_utf8(windows_command_line(utf8_from_wide(program), spec.args, spec.last_argument));
  std::optional<std::wstring> folder;
  if (spec.working_folder) folder = wide_from_utf8(*spec.working_folder);

  ASSIGN_OR_RETURN(PipeEnds out, open_pipe());
  ASSIGN_OR_RETURN(PipeEnds err, open_pipe());
  ASSIGN_OR_RETURN(UniqueHandle input, open_input(spec.standard_input));
  ASSIGN_OR_RETURN(UniqueHandle job, open_job(spec));

  InheritedHandles inherited({input.get(), out.write.get(), err.write.get()});
  TRY(inherited.prepare());
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = input.get();
  startup.StartupInfo.hStdOutput = out.write.get();
  startup.StartupInfo.hStdError = err.write.get();
  startup.lpAttributeList = inherited.list();

  // Started suspended, so that it runs nothing before it is in its job: whatever it starts is
  // then in the job too.
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(
          program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
          CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED,
          nullptr, folder ? folder->c_str() : nullptr, &startup.StartupInfo, &started)) {
    return fail(last_error_text());
  }
  UniqueHandle process(started.hProcess);
  const UniqueHandle thread(started.hThread);
  if (!::AssignProcessToJobObject(job.get(), process.get())) {
    std::string error = last_error_text();
    ::TerminateProcess(process.get(), kKilledExitCode);
    return fail(std::move(error));
  }
  if (::ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
    std::string error = last_error_text();
    ::TerminateJobObject(job.get(), kKilledExitCode);
    return fail(std::move(error));
  }

  std::unique_ptr<State, StateDeleter> state(
      new State{executor, static_cast<int>(started.dwProcessId), spec.whole_tree,
                asio::windows::object_handle(executor, process.release()), std::move(job), std::nullopt});
  return ChildProcess(std::move(state), output_pipe(executor, std::move(out.read)),
                      output_pipe(executor, std::move(err.read)));
}

void OutputPipe::NativeDeleter::operator()(Native* native) const noexcept { delete native; }

async::Task<Result<std::size_t>> OutputPipe::read_some(std::span<char> buffer) {
  if (!native_) co_return fail(windows_error_text(ERROR_INVALID_HANDLE));
  boost::system::error_code error;
  const std::size_t got = co_await native_->pipe.async_read_some(
      asio::buffer(buffer.data(), buffer.size()), asio::redirect_error(asio::use_awaitable, error));
  if (got > 0) co_return got;
  // Every writer has closed its end.
  if (error == asio::error::eof || error.value() == ERROR_BROKEN_PIPE) co_return std::size_t{0};
  throw_if_aborted(error);
  if (error) co_return fail(error_text(error));
  co_return std::size_t{0};
}

void ChildProcess::StateDeleter::operator()(State* state) const noexcept {
  if (state->whole_tree) {
    ::TerminateJobObject(state->job.get(), kKilledExitCode);
  } else if (!state->exit_status) {
    ::TerminateProcess(state->process.native_handle(), kKilledExitCode);
  }
  // Closing the job ends whatever is left in it.
  delete state;
}

int ChildProcess::pid() const { return state_ ? state_->pid : -1; }

async::Executor ChildProcess::executor() const { return state_->executor; }

async::Task<Result<std::int32_t>> ChildProcess::wait() {
  if (!state_) co_return fail(windows_error_text(ERROR_INVALID_HANDLE));
  while (!state_->exit_status) {
    CO_ASSIGN_OR_RETURN(state_->exit_status, ended(*state_));
    if (state_->exit_status) break;
    const boost::system::error_code error = co_await wait_signalled(state_->process);
    throw_if_aborted(error);
    if (error) co_return fail(error_text(error));
  }
  co_return *state_->exit_status;
}

async::Task<Result<std::int32_t>> ChildProcess::wait_for_tree() {
  Result<std::int32_t> status = co_await wait();
  if (!state_ || !state_->whole_tree) co_return status;
  asio::steady_timer timer(state_->executor);
  for (;;) {
    CO_ASSIGN_OR_RETURN(const bool all_ended, tree_ended(*state_));
    if (all_ended) co_return status;
    timer.expires_after(kTreeLook);
    co_await timer.async_wait(asio::use_awaitable);
  }
}

Status<> ChildProcess::kill() {
  if (!state_) return fail(windows_error_text(ERROR_INVALID_HANDLE));
  if (state_->whole_tree) {
    if (!::TerminateJobObject(state_->job.get(), kKilledExitCode)) return fail(last_error_text());
    return done;
  }
  if (state_->exit_status) return done;
  if (::TerminateProcess(state_->process.native_handle(), kKilledExitCode)) return done;
  const std::string error = last_error_text();
  // A child that has ended by itself meanwhile cannot be terminated any more.
  if (::WaitForSingleObject(state_->process.native_handle(), 0) == WAIT_OBJECT_0) return done;
  return fail(error);
}

}  // namespace orvanta::platform
