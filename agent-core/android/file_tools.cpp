#include "android/file_tools.hpp"

#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "android/adb_output.hpp"
#include "android/android_args.hpp"
#include "android/phone_picture.hpp"
#include "android/pulled_files.hpp"
#include "android/push_source.hpp"
#include "android/shell_quoting.hpp"
#include "base/text.hpp"
#include "dev/dev_paths.hpp"
#include "platform/host_fs.hpp"

namespace orvanta::android {
namespace {

constexpr std::array<std::string_view, 5> kPictureEndings = {".jpg", ".jpeg", ".png", ".webp", ".gif"};

std::string could_not_download(const AdbOutput& output) {
  return "It could not be downloaded: " + failure_message(output);
}

}  // namespace

std::uint64_t kilobytes_rounded_up(std::uint64_t bytes) { return bytes / 1024 + (bytes % 1024 != 0 ? 1 : 0); }

bool is_picture_path(std::string_view phone_path) {
  const std::string lowered = text::to_lower(phone_path);
  for (const std::string_view ending : kPictureEndings) {
    if (std::string_view(lowered).ends_with(ending)) return true;
  }
  return false;
}

async::Task<ToolOutcome> android_files(const AndroidCall& call) {
  std::string path = android_text_arg(call.args, "path");
  if (path.empty()) path = kDefaultPhoneFolder;
  CO_ASSIGN_OR_RETURN(const std::string quoted, quote_for_phone("path", path));
  CO_ASSIGN_OR_RETURN(const AdbOutput output, co_await shell_on_phone(call, "ls -la " + quoted));
  co_return input_result(output, "The folder is empty.");
}

async::Task<ToolOutcome> android_push(const AndroidCall& call) {
  CO_ASSIGN_OR_RETURN(const std::string file,
                      dev::resolve_dev_path(call.home, android_text_arg(call.args, "file")));
  CO_ASSIGN_OR_RETURN(const SentFile sent,
                      open_push_source(file, call.push_sources, "Give the path of a file on this PC."));
  std::string folder = android_text_arg(call.args, "to");
  if (folder.empty()) folder = kDefaultPushFolder;
  if (!folder.ends_with('/')) folder += '/';
  std::vector<std::string> push{"push", sent.path(), folder};
  CO_ASSIGN_OR_RETURN(const AdbOutput output,
                      co_await run_on_phone(call, std::move(push), kTransferTimeoutSecs, sent.descriptor()));
  co_return input_result(output, "Copied to " + folder + ".");
}

async::Task<ToolOutcome> android_pull(const AndroidCall& call) {
  const std::string phone_path = android_text_arg(call.args, "path");
  if (phone_path.empty() || phone_path.ends_with('/')) {
    co_return fail("Give the file's `path` on the phone, as /sdcard/Download/report.pdf.");
  }
  const std::size_t slash = phone_path.rfind('/');
  const std::string phone_name = slash == std::string::npos ? phone_path : phone_path.substr(slash + 1);
  CO_ASSIGN_OR_RETURN(PulledFile local, PulledFile::reserve(call.home, phone_name));

  std::vector<std::string> pull{"pull", phone_path, local.temporary()};
  CO_ASSIGN_OR_RETURN(const AdbOutput output,
                      co_await run_on_phone(call, std::move(pull), kTransferTimeoutSecs));
  if (!output.success || !local.temporary_is_file()) co_return fail(could_not_download(output));
  if (Status<> kept = local.keep(); !kept) co_return fail("It could not be downloaded: " + kept.error());

  const std::optional<std::uint64_t> size = file_size(local.path());
  json::Json result = json::Json::object();
  std::string text = "Downloaded " + phone_path + " to " + local.path() + " (" +
                     std::to_string(kilobytes_rounded_up(size.value_or(0))) + " KB).";
  if (size && *size <= kMaxPulledPictureBytes && is_picture_path(phone_path)) {
    std::optional<PhonePicture> picture =
        pulled_picture(read_file_up_to(local.path(), kMaxPulledPictureBytes));
    if (picture) {
      result["text"] = std::move(text);
      result["image"] = std::move(picture->block);
      co_return result;
    }
    // The file is downloaded; only showing it failed.
    text += " It could not be shown as a picture.";
  }
  result["text"] = std::move(text);
  co_return result;
}

}  // namespace orvanta::android
