// Every Android tool through the frame, against the stand-in adb: the adb command lines word for
// word, the results, and each refusal and limit.
#include "android/android_tool.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "android/screen_tools.hpp"
#include "android/shell_tools.hpp"
#include "android/tests/android_tool_fixture.hpp"
#include "android/tests/standin_adb_support.hpp"
#include "base/digest.hpp"
#include "base/tests/host_error_texts.hpp"
#include "images/picture.hpp"
#include "platform/host_fs.hpp"
#include "testing/temp_dir.hpp"

namespace orvanta::android {
namespace {

using json::Json;
using testing::answer;
using testing::Args;
using namespace std::chrono_literals;

TEST_F(AndroidToolTest, AnUnknownToolRunsNoAdb) {
  // Names are matched exactly, with no trimming or change of case, so each near miss is refused
  // with the name quoted as it was given.
  for (const std::string tool : {"Android_Key", "", " android_key", "android_key ", "adb", "android_dev"}) {
    EXPECT_EQ(failure(tool), "There is no tool named '" + tool + "'.");
  }
  // The name is checked before phones are looked up, so not even the devices command runs.
  EXPECT_TRUE(adb.calls().empty());
  // Fixes the size of the tool table; adding or removing a tool means changing this number too.
  EXPECT_EQ(android_tools().size(), 17u);
}

TEST_F(AndroidToolTest, DevicesListsEveryPhoneInAnyState) {
  // Three phones in three states, one without a model, behind the daemon's start-up lines, which
  // must not show up as phones.
  adb.plan({{"phones", Json::array({Json{{"serial", kEmu}, {"state", "device"}, {"model", "Pixel_7_Pro"}},
                                    Json{{"serial", "R58M"}, {"state", "unauthorized"}},
                                    Json{{"serial", "0123"}, {"state", "offline"}, {"model", "A_B"}}})},
            {"banner", "* daemon not running; starting now at tcp:5037\n* daemon started successfully\n"}});
  // The serial argument makes no difference to this tool: the list still holds all three phones.
  // The text is JSON indented by two spaces, with underscores in the models turned into blanks.
  EXPECT_EQ(
      result("android_devices", Json{{"serial", "R58M"}}),
      text_result(
          "[\n"
          "  {\n    \"serial\": \"emulator-5554\",\n    \"state\": \"device\",\n    \"model\": \"Pixel 7 "
          "Pro\"\n  },\n"
          "  {\n    \"serial\": \"R58M\",\n    \"state\": \"unauthorized\",\n    \"model\": \"\"\n  },\n"
          "  {\n    \"serial\": \"0123\",\n    \"state\": \"offline\",\n    \"model\": \"A B\"\n  }\n"
          "]"));
  // One run with -l is all it takes. The tools that act on a phone run plain "devices" first to
  // choose it; this one has no phone to choose.
  EXPECT_EQ(runs(), (std::vector<Args>{{"devices", "-l"}}));

  // An empty list is a successful answer that says so in words, not a failure and not an empty
  // array.
  adb.phones({});
  EXPECT_EQ(result("android_devices"),
            text_result("No Android phone is plugged in to this PC, or USB debugging is off on it."));
}

// A devices command that failed listed nothing: its words are the failure, never "no phone".
TEST_F(AndroidToolTest, AFailingDevicesCommandIsAFailure) {
  // The long and the short listing both fail here. The short one still prints its header, so
  // reading the output without looking at the exit code would give "no phone is ready". The answer
  // for the tap is there although the call must never get that far.
  rules({answer({"devices", "-l"}, {{"stderr", "error: cannot connect to daemon\n"}, {"exit", 1}}),
         answer(kDevices, {{"stdout", "List of devices attached\n"}, {"exit", 1}}),
         answer({"-s", kEmu, "shell", "input tap 1 2"}, {})});
  EXPECT_EQ(failure("android_devices"), "adb could not list the phones: error: cannot connect to daemon");
  // With nothing on standard error, the failure text falls back to standard output, which here is
  // just the header line.
  EXPECT_EQ(failure("android_tap", Json{{"x", 1}, {"y", 2}}),
            "adb could not list the phones: List of devices attached");
  // No words on either stream: the fixed sentence from failure_words fills the gap.
  rules({answer(kDevices, {{"exit", 1}})});
  EXPECT_EQ(failure("android_tap", Json{{"x", 1}, {"y", 2}}),
            "adb could not list the phones: adb ended with an error and said nothing more");
  // No tap among the runs: a listing that fails ends the call before the phone is sent anything.
  EXPECT_EQ(runs(), (std::vector<Args>{{"devices", "-l"}, kDevices, kDevices}));
}

TEST(PickPhone, ChoosesTheOneReadyPhoneOrTheNamedOne) {
  const std::string none =
      "No Android phone is ready on this PC. The person plugs one in, turns on USB debugging (Settings "
      "\u2192 "
      "Developer options) and allows this PC on the phone \u2014 or starts an emulator.";
  // The serials of the ready phones, the call's arguments and what should come out.
  struct Case {
    std::vector<std::string> ready;
    Json args;
    std::string outcome;  // the serial, or the failure
    bool ok;
  };
  // A serial is trimmed but compared with its case, so EMULATOR-5554 doesn't match. A serial that
  // is blank or not a text counts as not given, and arguments that are no object count as empty.
  // Without a serial, one ready phone is chosen, several are a failure that lists them, and none
  // gives the instructions for plugging one in. A wrong serial fails even when a single phone is
  // ready.
  const std::vector<Case> cases = {
      {{"emulator-5554"}, Json::object(), "emulator-5554", true},
      {{"emulator-5554"}, Json{{"serial", "  emulator-5554\t"}}, "emulator-5554", true},
      {{"emulator-5554"},
       Json{{"serial", "EMULATOR-5554"}},
       "No phone 'EMULATOR-5554' is ready on this PC: there are emulator-5554.",
       false},
      {{}, Json{{"serial", " x "}}, "No phone 'x' is ready on this PC: none is.", false},
      {{"a", "b"}, Json{{"serial", "b"}}, "b", true},
      {{"a", "b"}, Json{{"serial", "c"}}, "No phone 'c' is ready on this PC: there are a, b.", false},
      {{"a", "b"}, Json::object(), "Several phones are plugged in: say which with `serial` (a, b).", false},
      {{"a", "b"},
       Json{{"serial", 5554}},
       "Several phones are plugged in: say which with `serial` (a, b).",
       false},
      {{"a", "b"},
       Json{{"serial", "   "}},
       "Several phones are plugged in: say which with `serial` (a, b).",
       false},
      {{}, Json::object(), none, false},
      {{}, Json(nullptr), none, false},
      {{"a"}, Json::array({"serial", "b"}), "a", true},
  };
  for (const Case& c : cases) {
    // pick_phone works on plain values, so these cases need no adb. One field serves for both
    // results because a case expects either a serial or an error text.
    const Result<std::string> picked = pick_phone(c.ready, c.args);
    EXPECT_EQ(picked.ok(), c.ok) << c.args;
    EXPECT_EQ(picked ? *picked : picked.error(), c.outcome) << c.args;
  }
}

TEST_F(AndroidToolTest, ThePhoneChoiceRunsFirstAndCountsReadyPhonesOnly) {
  // Two phones are attached but one is unauthorized. It doesn't count, so the call needs no
  // serial.
  adb.phones({{"R58M", "unauthorized"}, {kEmu, "device"}});
  EXPECT_EQ(result("android_key", Json{{"key", "back"}}), text_result("Pressed back."));
  // The listing comes first and the key press second; the exact order is compared.
  EXPECT_EQ(runs(), (std::vector<Args>{kDevices, shell("input keyevent 4")}));

  // With no phone, the phone's text wins over an argument error.
  adb.phones({{"R58M", "unauthorized"}});
  // An x of -1 would be refused by itself, but the phone is chosen before the arguments are read.
  // The first 37 characters are exactly the opening sentence of the long text.
  EXPECT_EQ(failure("android_tap", Json{{"x", -1}}).substr(0, 37), "No Android phone is ready on this PC.");
  EXPECT_EQ(runs(), (std::vector<Args>{kDevices}));
}

TEST_F(AndroidToolTest, KeysTapsSwipesAndTyping) {
  // One call with either the phone command it leads to or the refusal it gets.
  struct Case {
    std::string tool;
    Json args;
    std::string command;  // empty: refused before any phone command
    std::string text;     // the result's text, or the refusal
  };
  const std::string keys =
      "That is not one of the keys android_key presses: home, back, recents, enter, tab, delete, up, down, "
      "left, "
      "right, menu, search, volume_up, volume_down, power, wakeup.";
  const std::string tap = "Give `x` and `y`, the point in the phone's pixels.";
  const std::string swipe = "Give `x1`, `y1`, `x2` and `y2`, in the phone's pixels.";
  const std::string typed = "Give the `text` to type, at most 500 characters.";
  const std::string ascii = "adb types plain ASCII only: no emoji, accents or new lines.";
  const Json points = {{"x1", 1}, {"y1", 2}, {"x2", 3}, {"y2", 4}};
  // Adds a duration to a copy of the four points. It takes any JSON value, so a wrong kind such as
  // "700" can be passed as well.
  const auto swipe_with = [&](Json ms) {
    Json args = points;
    args["ms"] = std::move(ms);
    return args;
  };
  // Key names are trimmed and lowered. Coordinates lose their fraction, so 10.7 becomes 10; they
  // must not be negative, and a number sent as text is refused. A swipe's time is held between 50
  // and 5000 ms: 10 and -5 become 50, 99999 becomes 5000, and a missing or non-number value gives
  // 300. Text for typing is not trimmed, so two blanks are typed as %s%s; 500 characters pass and
  // 501 don't.
  const std::vector<Case> cases = {
      {"android_key", Json{{"key", " HOME "}}, "input keyevent 3", "Pressed home."},
      {"android_key", Json{{"key", "Volume_Up"}}, "input keyevent 24", "Pressed volume_up."},
      {"android_key", Json{{"key", "wakeup"}}, "input keyevent 224", "Pressed wakeup."},
      {"android_key", Json{{"key", "ctrl"}}, "", keys},
      {"android_key", Json::object(), "", keys},
      {"android_tap", Json{{"x", 0}, {"y", 0}}, "input tap 0 0", "Tapped (0, 0)."},
      {"android_tap", Json{{"x", 10.7}, {"y", 99999}}, "input tap 10 99999", "Tapped (10, 99999)."},
      {"android_tap", Json{{"x", -1}, {"y", 5}}, "", tap},
      {"android_tap", Json{{"x", "10"}, {"y", 5}}, "", tap},
      {"android_tap", Json{{"x", 10}}, "", tap},
      {"android_swipe", points, "input swipe 1 2 3 4 300", "Swiped from (1, 2) to (3, 4) in 300 ms."},
      {"android_swipe", swipe_with(10), "input swipe 1 2 3 4 50", "Swiped from (1, 2) to (3, 4) in 50 ms."},
      {"android_swipe", swipe_with(99999), "input swipe 1 2 3 4 5000",
       "Swiped from (1, 2) to (3, 4) in 5000 ms."},
      {"android_swipe", swipe_with("700"), "input swipe 1 2 3 4 300",
       "Swiped from (1, 2) to (3, 4) in 300 ms."},
      {"android_swipe", swipe_with(-5), "input swipe 1 2 3 4 50", "Swiped from (1, 2) to (3, 4) in 50 ms."},
      {"android_swipe", Json{{"x1", 1}, {"y1", 2}, {"x2", 3}, {"y2", -4}}, "", swipe},
      {"android_swipe", Json{{"x1", 1}, {"y1", 2}, {"x2", 3}}, "", swipe},
      {"android_type", Json{{"text", std::string(500, 'a')}}, "input text '" + std::string(500, 'a') + "'",
       "Typed it."},
      {"android_type", Json{{"text", "  "}}, "input text '%s%s'", "Typed it."},
      {"android_type", Json{{"text", "it's 50% off"}}, "input text 'it'\\''s%s50\\%%soff'", "Typed it."},
      {"android_type", Json{{"text", "a;$(reboot)`id`"}}, "input text 'a;$(reboot)`id`'", "Typed it."},
      {"android_type", Json{{"text", std::string(501, 'a')}}, "", typed},
      {"android_type", Json{{"text", ""}}, "", typed},
      {"android_type", Json{{"text", 5}}, "", typed},
      {"android_type", Json::object(), "", typed},
      {"android_type", Json{{"text", "caf\xC3\xA9"}}, "", ascii},
      {"android_type", Json{{"text", "two\nlines"}}, "", ascii},
      {"android_type", Json{{"text", "tab\t"}}, "", ascii},
      {"android_type", Json{{"text", std::string("nul\0", 4)}}, "", ascii},
  };
  for (const Case& c : cases) {
    const ToolOutcome outcome = call(c.tool, c.args);
    // A refused case must leave the listing as its one run, which proves that the arguments were
    // judged before the phone was touched.
    if (c.command.empty()) {
      ASSERT_FALSE(outcome) << c.tool << " " << c.args;
      EXPECT_EQ(outcome.error(), c.text) << c.args;
      // runs() also clears the record, so each pass of the loop starts from an empty one.
      EXPECT_EQ(runs(), (std::vector<Args>{kDevices})) << c.args;
    } else {
      // A fatal check, since the next line reads the result, which a failed call doesn't have.
      ASSERT_TRUE(outcome) << c.tool << " " << c.args << ": " << outcome.error();
      EXPECT_EQ(*outcome, text_result(c.text)) << c.args;
      EXPECT_EQ(runs(), (std::vector<Args>{kDevices, shell(c.command)})) << c.args;
    }
  }
}

TEST_F(AndroidToolTest, ActionsAnswerWithTheirOutputOrHowTheyFailed) {
  // Turned into a string so that it can be compared with the failure text and measured below.
  const std::string blocked(kInputBlockedRefusal);
  // Each key stands for one way a command can end. The numbers are the key codes that enter, tab,
  // delete, up, down and left send, in that order. The output for down is 50001 characters, one
  // past the limit.
  rules({answer(shell("input keyevent 66"), {{"stdout", "  done here\n"}}),
         answer(shell("input keyevent 61"), {{"stdout", "Error: x\n"}, {"exit", 1}}),
         answer(shell("input keyevent 67"), {{"stdout", "out"}, {"stderr", "err\n"}, {"exit", 1}}),
         answer(shell("input keyevent 19"),
                {{"stderr",
                  "java.lang.SecurityException: Injecting to another application requires INJECT_EVENTS "
                  "permission"},
                 {"exit", 1}}),
         answer(shell("input keyevent 20"), {{"stdout", std::string(50001, 'o')}}),
         answer(shell("input keyevent 21"), {{"exit", 1}})});
  // Output the phone printed replaces the "Pressed enter." text. Its leading blanks stay and the
  // line end goes.
  EXPECT_EQ(result("android_key", Json{{"key", "enter"}}), text_result("  done here"));
  // Nothing on standard error here, so the words come from standard output; in the delete case
  // below both streams have text and standard error wins.
  EXPECT_EQ(failure("android_key", Json{{"key", "tab"}}), "It failed on the phone: Error: x");
  EXPECT_EQ(failure("android_key", Json{{"key", "delete"}}), "It failed on the phone: err");
  // The phone's INJECT_EVENTS complaint is replaced as a whole by a fixed refusal, without the "It
  // failed on the phone" opening.
  EXPECT_EQ(failure("android_key", Json{{"key", "up"}}), blocked);
  // The text has 577 characters and size() counts bytes, so the three-byte arrow adds two.
  EXPECT_EQ(blocked.size(), 577u + 2u);  // the arrow is three bytes in UTF-8
  // The cut keeps 50000 characters and adds a line that says so, so a reader can tell that output
  // is missing.
  EXPECT_EQ(result("android_key", Json{{"key", "down"}}),
            text_result(std::string(50000, 'o') + "\n\u2026[cut at 50000 characters]"));
  // A command that fails without a word leaves the text after the colon empty. The sentence that
  // fills in for a silent devices command isn't used here.
  EXPECT_EQ(failure("android_key", Json{{"key", "left"}}), "It failed on the phone: ");
}

TEST_F(AndroidToolTest, OpenTakesALinkBeforeAPackage) {
  const std::string link = "Give `url` as a link, as https://example.com.";
  const std::string app = "Give an app's `package` (com.example.app) or a `url`.";
  // One set of arguments and either the command for the phone or the refusal.
  struct Case {
    Json args;
    std::string command;  // empty: refused
    std::string refusal;
  };
  // A link wins even beside a package that is not valid, and an empty one counts as not given, so
  // the package is used. Links are trimmed and quoted for the phone's shell. "example.com" fails
  // because it has no scheme. Blanks and control characters inside a link are refused, also beyond
  // ASCII: C2 85 is the control character U+0085 and E2 80 A8 the line separator U+2028. A package
  // needs a dot and may not hold a hyphen.
  const std::vector<Case> cases = {
      {Json{{"url", " https://example.com/a?b=c&d='e' "}, {"package", "not valid"}},
       "am start -a android.intent.action.VIEW -d 'https://example.com/a?b=c&d='\\''e'\\'''", ""},
      {Json{{"url", "tel:+15551234"}}, "am start -a android.intent.action.VIEW -d 'tel:+15551234'", ""},
      {Json{{"package", "com.android.chrome"}},
       "monkey -p 'com.android.chrome' -c android.intent.category.LAUNCHER 1", ""},
      {Json{{"url", ""}, {"package", "com.a"}}, "monkey -p 'com.a' -c android.intent.category.LAUNCHER 1",
       ""},
      {Json{{"url", "example.com"}}, "", link},
      {Json{{"url", "https://exa mple.com"}}, "", link},
      {Json{{"url", "https://example.com/\x7f"}}, "", link},
      {Json{{"url", "https://exa\xC2\x85mple.com"}}, "", link},
      {Json{{"url", "https://exa\xE2\x80\xA8mple.com"}}, "", link},
      {Json{{"url", "https://example.com/\x01x"}}, "", link},
      {Json{{"package", "settings"}}, "", app},
      {Json{{"package", "com.example-app"}}, "", app},
      {Json::object(), "", app},
  };
  for (const Case& c : cases) {
    const ToolOutcome outcome = call("android_open", c.args);
    if (c.command.empty()) {
      ASSERT_FALSE(outcome) << c.args;
      EXPECT_EQ(outcome.error(), c.refusal) << c.args;
      // A refused link or package leaves the listing as the one run, so nothing was opened on the
      // phone.
      EXPECT_EQ(runs(), (std::vector<Args>{kDevices})) << c.args;
    } else {
      ASSERT_TRUE(outcome) << c.args << ": " << outcome.error();
      EXPECT_EQ(*outcome, text_result("Opened it.")) << c.args;
      EXPECT_EQ(runs(), (std::vector<Args>{kDevices, shell(c.command)})) << c.args;
    }
  }
}

TEST_F(AndroidToolTest, InstallAndUninstall) {
  // Developer access on, no shared folders: any file may be sent, which leaves the checks on the
  // .apk path itself to be tested.
  const PushSources any{true, {}, {}};
  home.write("report.apk", "PK report");
  const std::string upper = home.write("dir/APP.APK", "PK upper");
  // A folder with an .apk name, to show that the name alone isn't enough. The file called just
  // ".apk" below has nothing before its extension and is refused as well.
  std::filesystem::create_directories(home.path() / "x.apk");
  home.write(".apk", "PK");
  home.write("notes.txt", "x");
  // The blanks around the path are trimmed, and a path that is not absolute is taken from the home
  // folder.
  EXPECT_EQ(result("android_install", Json{{"apk", " report.apk "}}, any),
            text_result("Performing Streamed Install\nSuccess"));
  EXPECT_EQ(sent_once({"install", "-r"}, "report.apk"), "PK report");
  // An absolute path is used as it is, and the extension is matched without regard to case.
  EXPECT_EQ(result("android_install", Json{{"apk", upper}}, any),
            text_result("Performing Streamed Install\nSuccess"));
  EXPECT_EQ(sent_once({"install", "-r"}, "APP.APK"), "PK upper");
  const std::string apk = "Give the path of an .apk file on this PC.";
  // A folder, a bare extension, another type and a missing file share one text, so the answer
  // doesn't tell which check failed.
  for (const std::string path : {"x.apk", ".apk", "notes.txt", "missing.apk"}) {
    EXPECT_EQ(failure("android_install", Json{{"apk", path}}, any), apk) << path;
  }
  // A blank path is caught earlier, with a different text, and gives the same answer as a missing
  // argument.
  EXPECT_EQ(failure("android_install", Json{{"apk", "  "}}, any), "Give the 'path'.");
  EXPECT_EQ(failure("android_install"), "Give the 'path'.");

  EXPECT_EQ(failure("android_uninstall", Json{{"package", "com.example-app"}}),
            "Give the app's `package`, as com.example.app.");
  // Drops the runs of the refusals above, so the comparison at the end sees the two uninstalls
  // alone.
  runs();
  rules({answer(on_emu({"uninstall", "com.gone.app"}),
                {{"stdout", "Failure [DELETE_FAILED_INTERNAL_ERROR]"}, {"exit", 1}})});
  EXPECT_EQ(result("android_uninstall", Json{{"package", " com.example.app "}}), text_result("Success"));
  // Here the reason comes on standard output, and it is passed on since standard error is empty.
  EXPECT_EQ(failure("android_uninstall", Json{{"package", "com.gone.app"}}),
            "It failed on the phone: Failure [DELETE_FAILED_INTERNAL_ERROR]");
  EXPECT_EQ(runs(), (std::vector<Args>{kDevices, on_emu({"uninstall", "com.example.app"}), kDevices,
                                       on_emu({"uninstall", "com.gone.app"})}));
}

TEST_F(AndroidToolTest, AppsAreListedSortedAndFiltered) {
  // Out of order on purpose, with one CR LF line end and one line that has no package: prefix. The
  // result must be sorted, with neither the carriage return nor the stray line in it.
  const std::string installed =
      "package:org.mozilla.firefox\r\npackage:com.android.chrome\nnot a package line\n"
      "package:com.android\n";
  // The two commands differ by -3, pm's option for third-party apps. The full list has one more
  // package, so the result shows which command ran.
  rules({answer(shell("pm list packages -3"), {{"stdout", installed}}),
         answer(shell("pm list packages"), {{"stdout", installed + "package:android\n"}})});
  EXPECT_EQ(result("android_apps"), text_result("com.android\ncom.android.chrome\norg.mozilla.firefox"));
  // The filter is trimmed and matched without regard to case.
  EXPECT_EQ(result("android_apps", Json{{"contains", " CHROME "}}), text_result("com.android.chrome"));
  EXPECT_EQ(result("android_apps", Json{{"all", true}, {"contains", "android"}}),
            text_result("android\ncom.android\ncom.android.chrome"));
  // "true" as text doesn't turn the flag on, so the last run compared below is again the one with
  // -3. No match is a successful answer in words.
  EXPECT_EQ(result("android_apps", Json{{"all", "true"}, {"contains", "zzz"}}),
            text_result("No apps match."));
  EXPECT_EQ(runs(),
            (std::vector<Args>{kDevices, shell("pm list packages -3"), kDevices, shell("pm list packages -3"),
                               kDevices, shell("pm list packages"), kDevices, shell("pm list packages -3")}));

  // A package manager that failed is a failure with its words, never "No apps match."
  rules({answer(
      shell("pm list packages -3"),
      {{"stderr", "cmd: Can't find service: package\n"}, {"stdout", "package:x.y\n"}, {"exit", 20}})});
  // The package line printed before the failure is ignored: the exit code decides, so half a list
  // is never passed off as the whole.
  EXPECT_EQ(failure("android_apps"), "It failed on the phone: cmd: Can't find service: package");
}

TEST_F(AndroidToolTest, ShellRunsBehindItsRefusals) {
  rules({answer(shell("echo hi"), {{"stdout", "hi\n"}}),
         answer(shell("false"), {{"stderr", "/system/bin/sh: false: failed\n"}, {"exit", 1}})});
  // The command is trimmed before it is sent; the rule for "echo hi" would not match otherwise.
  EXPECT_EQ(result("android_shell", Json{{"command", "  echo hi "}}), text_result("hi"));
  // A command that succeeds without output gets a sentence, so that silence can't be taken for a
  // failure.
  EXPECT_EQ(result("android_shell", Json{{"command", "true"}}), text_result("It ran, and printed nothing."));
  EXPECT_EQ(failure("android_shell", Json{{"command", "false"}}),
            "It failed on the phone: /system/bin/sh: false: failed");
  EXPECT_EQ(runs(), (std::vector<Args>{kDevices, shell("echo hi"), kDevices, shell("true"), kDevices,
                                       shell("false")}));
  // A blank command and the two refused ones end the same way: the phone is chosen, then the call
  // stops.
  EXPECT_EQ(failure("android_shell", Json{{"command", " "}}), "Give the `command`.");
  EXPECT_EQ(failure("android_shell", Json{{"command", "echo ok; su"}}),
            "The toolkit does not run su: no root.");
  EXPECT_EQ(failure("android_shell", Json{{"command", "reboot;bootloader"}}),
            "The toolkit does not reboot into a bootloader or recovery.");
  // Three listings and no shell run, so none of the refused commands reached the phone.
  EXPECT_EQ(runs(), (std::vector<Args>{kDevices, kDevices, kDevices}));

  // This tool has its own words for empty output, different from those of android_shell.
  EXPECT_EQ(result("android_info"), text_result("Nothing came back."));
  EXPECT_EQ(runs(), (std::vector<Args>{kDevices, shell(std::string(kPhoneInfoScript))}));
  // Pins the script's length, so that a change to it, even a lost blank, is noticed.
  EXPECT_EQ(kPhoneInfoScript.size(), 284u);
}

TEST_F(AndroidToolTest, LogcatAsksForItsLinesAndFilters) {
  // The two lines differ in their text alone, so a filter on "low memory" must keep exactly the
  // first.
  const std::string log =
      "01-01 10:00:00.000 W/MyApp( 42): Low memory\n01-01 10:00:01.000 W/MyApp( 42): ok\n";
  // The answers to pidof differ on purpose: two process numbers, a silent exit 1 and an exit 1
  // with an error text. Each one leads the tool down another path.
  rules(
      {answer(shell("logcat -d -v time -t 50 'MyApp':W *:S"), {{"stdout", log}}),
       answer(shell("pidof 'com.example.app'"), {{"stdout", "4242 4243\n"}}),
       answer(shell("pidof 'com.sleeping.app'"), {{"exit", 1}}),
       answer(shell("pidof 'com.broken.app'"), {{"stderr", "error: device offline\n"}, {"exit", 1}}),
       answer(shell("logcat -d -v time -t 200 --pid=4242 *:E"), {{"stdout", log}}),
       answer(shell("logcat -d -v time -t 3 *:V"), {{"stderr", "logcat: Unexpected EOF!\n"}, {"exit", 1}})});
  // The priority is raised from w to W, and since a tag is given, the other tags are silenced with
  // *:S.
  EXPECT_EQ(result("android_logcat", Json{{"tag", "MyApp"}, {"priority", "w"}, {"lines", 50}}),
            text_result("01-01 10:00:00.000 W/MyApp( 42): Low memory\n01-01 10:00:01.000 W/MyApp( 42): ok"));
  // The package is turned into a process number by pidof, and the first of "4242 4243" is used. No
  // count is given, so 200 lines are asked for. The `contains` filter doesn't appear in the
  // phone's command: it is applied to the lines that come back, trimmed and without regard to
  // case.
  EXPECT_EQ(result("android_logcat",
                   Json{{"package", " com.example.app "}, {"priority", "e"}, {"contains", " LOW MEMORY "}}),
            text_result("01-01 10:00:00.000 W/MyApp( 42): Low memory"));
  // The count is held between 1 and 2000, so 0 asks for one line and the 99999 below for 2000. The
  // unknown priority X becomes V.
  EXPECT_EQ(result("android_logcat", Json{{"lines", 0}, {"priority", "X"}}),
            text_result("No log lines match."));
  EXPECT_EQ(result("android_logcat", Json{{"lines", 99999}, {"tag", "it's"}}),
            text_result("No log lines match."));
  // The call with a package is the one with three runs: listing, pidof, then logcat. The tag it's
  // shows its quote escaped for the phone's shell.
  EXPECT_EQ(runs(), (std::vector<Args>{kDevices, shell("logcat -d -v time -t 50 'MyApp':W *:S"), kDevices,
                                       shell("pidof 'com.example.app'"),
                                       shell("logcat -d -v time -t 200 --pid=4242 *:E"), kDevices,
                                       shell("logcat -d -v time -t 1 *:V"), kDevices,
                                       shell("logcat -d -v time -t 2000 'it'\\''s':V *:S")}));

  // pidof that fails without a word means the app has no process, which gets advice to open it.
  // With an error text, as in the next case, the fault lies elsewhere and the words are passed on.
  EXPECT_EQ(failure("android_logcat", Json{{"package", "com.sleeping.app"}}),
            "com.sleeping.app is not running on the phone, so it has no lines to read: open it first.");
  EXPECT_EQ(failure("android_logcat", Json{{"package", "com.broken.app"}}),
            "It failed on the phone: error: device offline");
  // Neither case goes on to logcat: without a process number the command would read the lines of
  // all apps.
  EXPECT_EQ(runs(), (std::vector<Args>{kDevices, shell("pidof 'com.sleeping.app'"), kDevices,
                                       shell("pidof 'com.broken.app'")}));
  EXPECT_EQ(failure("android_logcat", Json{{"package", "settings"}}), "Give `package` as com.example.app.");
  // The length 3 keeps the NUL in the tag; a bare literal would end at "a" and be accepted.
  EXPECT_EQ(failure("android_logcat", Json{{"tag", std::string("a\0b", 3)}}),
            "`tag` holds a NUL character, which the phone's shell cannot take.");
  EXPECT_EQ(runs(), (std::vector<Args>{kDevices, kDevices}));

  // A logcat that failed is a failure with its words, never "No log lines match."
  EXPECT_EQ(failure("android_logcat", Json{{"lines", 3}}), "It failed on the phone: logcat: Unexpected EOF!");
}

TEST_F(AndroidToolTest, FilesListsAPhoneFolder) {
  // The quotes in the folder's name are escaped one by one, so 'Files' becomes '\''Files'\''
  // inside the outer quotes.
  rules(
      {answer(shell("ls -la '/sdcard/My '\\''Files'\\'''"), {{"stdout", "total 0\n"}}),
       answer(shell("ls -la '/nope'"), {{"stderr", "ls: /nope: No such file or directory\n"}, {"exit", 1}})});
  // Without a path the folder is /sdcard, as the first command compared below shows. No output at
  // all means an empty folder.
  EXPECT_EQ(result("android_files"), text_result("The folder is empty."));
  // "total 0" is output like any other and is passed on as it is, not read as an empty folder.
  EXPECT_EQ(result("android_files", Json{{"path", " /sdcard/My 'Files' "}}), text_result("total 0"));
  EXPECT_EQ(failure("android_files", Json{{"path", "/nope"}}),
            "It failed on the phone: ls: /nope: No such file or directory");
  // Ten bytes: "/a", the NUL and ";reboot". The count keeps what follows the NUL in the value, and
  // the whole path is refused instead of being cut there.
  EXPECT_EQ(failure("android_files", Json{{"path", std::string("/a\0;reboot", 10)}}),
            "`path` holds a NUL character, which the phone's shell cannot take.");
  // The last listing has no ls after it, because the path with the NUL was refused before a
  // command was built.
  EXPECT_EQ(runs(), (std::vector<Args>{kDevices, shell("ls -la '/sdcard'"), kDevices,
                                       shell("ls -la '/sdcard/My '\\''Files'\\'''"), kDevices,
                                       shell("ls -la '/nope'"), kDevices}));
}

// The Android switch alone opens no file of the PC: a push sends a file of a shared folder, or
// any file while developer access is on.
TEST_F(AndroidToolTest, PushSendsSharedFilesOrAnyWithDeveloperAccess) {
  const std::string shared_file = home.write("shared/report.pdf", "pdf");
  const std::string private_file = home.write("private/secret.txt", "s");
  // Developer access off and one shared folder: the narrowest setting in which something can still
  // be sent.
  const PushSources shared{false, {home.at("shared")}, {}};
  const std::string refused = not_shared(private_file);

  // The target is trimmed and gets a closing slash, as the push checked below shows: "
  // /sdcard/Movies " becomes "/sdcard/Movies/".
  const ToolOutcome pushed =
      call("android_push", Json{{"file", "shared/report.pdf"}, {"to", " /sdcard/Movies "}}, shared);
  ASSERT_TRUE(pushed) << pushed.error();
  const std::vector<Args> sent = adb.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(*pushed, text_result(sent[0][0] + ": 1 file pushed, 0 skipped."));
  EXPECT_EQ(sent_once({"push"}, "report.pdf", {"/sdcard/Movies/"}), "pdf");

  EXPECT_EQ(failure("android_push", Json{{"file", private_file}}, shared), refused);
  // Default sources share no folder at all and give the same refusal as a file outside the shared
  // ones.
  EXPECT_EQ(failure("android_push", Json{{"file", private_file}}), refused);
  // Both refusals come after the listing and before any push.
  EXPECT_EQ(runs(), (std::vector<Args>{kDevices, kDevices}));

  const PushSources any{true, {}, {}};
  EXPECT_TRUE(call("android_push", Json{{"file", private_file}}, any));
  // Without a target the file goes to /sdcard/Download/.
  EXPECT_EQ(sent_once({"push"}, "secret.txt", {"/sdcard/Download/"}), "s");
  // A rule that matches any push and prints nothing. The tool then writes its own "Copied to"
  // sentence, where before it passed on adb's words.
  rules({Json{{"prefix", on_emu({"push"})}}});
  EXPECT_EQ(result("android_push", Json{{"file", private_file}}, any),
            text_result("Copied to /sdcard/Download/."));
  runs();
  // Takes the silent push rule away again, after the runs it caused have been dropped.
  rules({});

  // The shared folder itself is not a file, so it gets the text for a wrong path rather than the
  // refusal about sharing.
  EXPECT_EQ(failure("android_push", Json{{"file", "shared"}}, shared), "Give the path of a file on this PC.");
  EXPECT_EQ(failure("android_push", Json{{"file", "missing.txt"}}, shared),
            "Give the path of a file on this PC.");
  EXPECT_EQ(failure("android_push", Json{{"file", ""}}, shared), "Give the 'path'.");
  EXPECT_EQ(runs(), (std::vector<Args>{kDevices, kDevices, kDevices}));
}

// An install sends a file to the phone as a push does, under the same rule.
TEST_F(AndroidToolTest, InstallSendsSharedFilesOrAnyWithDeveloperAccess) {
  home.write("shared/app.apk", "PK app");
  const std::string other = home.write("private/other.apk", "PK other");
  const PushSources shared{false, {home.at("shared")}, {}};
  EXPECT_TRUE(call("android_install", Json{{"apk", "shared/app.apk"}}, shared));
  EXPECT_EQ(sent_once({"install", "-r"}, "app.apk"), "PK app");

  struct Case {
    std::string apk;
    PushSources sources;
  };
  // The first file lies outside the shared folder. The second is the one just installed, now with
  // sources that share nothing, so the refusal depends on the sources of the call and not on the
  // path.
  const std::vector<Case> refusals = {
      {other, shared},
      {home.at("shared/app.apk"), PushSources{}},
  };
  for (const Case& c : refusals) {
    const std::string shown = platform::is_absolute_path(c.apk) ? c.apk : home.at(c.apk);
    EXPECT_EQ(failure("android_install", Json{{"apk", c.apk}}, c.sources), not_shared(shown)) << c.apk;
  }
  EXPECT_EQ(runs(), (std::vector<Args>{kDevices, kDevices}));
  // The record was emptied by sent_once above, so this shows that neither refused file had its
  // bytes read by adb.
  EXPECT_TRUE(adb.sent().empty());

  // Developer access opens every file.
  EXPECT_TRUE(call("android_install", Json{{"apk", other}}, PushSources{true, {}, {}}));
  EXPECT_EQ(sent_once({"install", "-r"}, "other.apk"), "PK other");
}

TEST_F(AndroidPullTest, PullsIntoDownloadsUnderAFreeName) {
  // Sizes chosen around the rounding: 3000 bytes show as 3 KB, exactly 2048 as 2 KB, and an empty
  // file as 0 KB while still counting as downloaded.
  rules({Json{{"prefix", on_emu({"pull", "/sdcard/big.bin"})}, {"write_bytes", 3000}},
         Json{{"prefix", on_emu({"pull", "/sdcard/two.bin"})}, {"write_bytes", 2048}},
         Json{{"prefix", on_emu({"pull", "/sdcard/empty"})}, {"write", ""}}});
  EXPECT_EQ(result("android_pull", Json{{"path", " /sdcard/Download/report.pdf "}}),
            text_result("Downloaded /sdcard/Download/report.pdf to " + downloads("report.pdf") + " (1 KB)."));
  // Called for its checks, with the returned path unused: adb must write to a temporary name in
  // the download folder, not to the final one. It also clears the runs, which it needs to be
  // exactly two.
  pulled_to("/sdcard/Download/report.pdf");
  EXPECT_EQ(testing::read_file(downloads("report.pdf")), "pulled from /sdcard/Download/report.pdf\n");
  EXPECT_EQ(result("android_pull", Json{{"path", "/sdcard/big.bin"}}),
            text_result("Downloaded /sdcard/big.bin to " + downloads("big.bin") + " (3 KB)."));
  EXPECT_EQ(result("android_pull", Json{{"path", "/sdcard/two.bin"}}),
            text_result("Downloaded /sdcard/two.bin to " + downloads("two.bin") + " (2 KB)."));
  EXPECT_EQ(result("android_pull", Json{{"path", "/sdcard/empty"}}),
            text_result("Downloaded /sdcard/empty to " + downloads("empty") + " (0 KB)."));
  // The saved name is cleaned, with : and ? turned into underscores, while the message shows the
  // phone path as it was given.
  EXPECT_EQ(result("android_pull", Json{{"path", "odd:name?.txt"}}),
            text_result("Downloaded odd:name?.txt to " + downloads("odd_name_.txt") + " (1 KB)."));
  runs();

  // Names already there are never replaced.
  home.write("Downloads/Orvanta/photo.jpg", "first");
  // With the plain name and number 2 taken by files, the next line takes number 3 by something
  // that is no file.
  home.write("Downloads/Orvanta/photo (2).jpg", "second");
  // On POSIX this is a link that leads nowhere. A check that follows links would call the name
  // free, so it shows that the name itself counts as taken.
  take_name(downloads("photo (3).jpg"));
  EXPECT_EQ(result("android_pull", Json{{"path", "/sdcard/DCIM/photo.jpg"}}),
            text_result("Downloaded /sdcard/DCIM/photo.jpg to " + downloads("photo (4).jpg") +
                        " (1 KB). It could not be shown as a picture."));
  EXPECT_EQ(testing::read_file(downloads("photo.jpg")), "first");
  EXPECT_EQ(testing::read_file(downloads("photo (2).jpg")), "second");
  // The full list also proves that no temporary file stayed behind. "photo (2).jpg" sorts before
  // "photo.jpg" because a blank comes before a dot.
  EXPECT_EQ(kept(),
            (std::vector<std::string>{"big.bin", "empty", "odd_name_.txt", "photo (2).jpg", "photo (3).jpg",
                                      "photo (4).jpg", "photo.jpg", "report.pdf", "two.bin"}));

  const std::string path_text = "Give the file's `path` on the phone, as /sdcard/Download/report.pdf.";
  // A path that ends in a slash has no file name to save under, so it is refused like a blank one
  // or one that is not a text.
  EXPECT_EQ(failure("android_pull", Json{{"path", "/sdcard/DCIM/"}}), path_text);
  EXPECT_EQ(failure("android_pull", Json{{"path", " "}}), path_text);
  EXPECT_EQ(failure("android_pull", Json{{"path", 5}}), path_text);
}

// A pull that fails leaves neither a partial file nor its reserved name behind.
TEST_F(AndroidPullTest, AFailedPullLeavesNothing) {
  // Already holds the name that the first failing pull would want, so both this file and its
  // numbered neighbour can be checked afterwards.
  home.write("Downloads/Orvanta/a.txt", "mine");
  // Three ways to fail: part of the file is written before the error, nothing is written and the
  // error is reported, and adb ends well without having written a file.
  rules({Json{{"prefix", on_emu({"pull", "/sdcard/a.txt"})},
              {"write", "part"},
              {"stderr", "adb: error: failed to copy '/sdcard/a.txt': Connection reset\n"},
              {"exit", 1}},
         Json{{"prefix", on_emu({"pull", "/sdcard/missing.txt"})},
              {"stderr",
               "adb: error: failed to stat remote object '/sdcard/missing.txt': No such file or directory\n"},
              {"exit", 1}},
         Json{{"prefix", on_emu({"pull", "/sdcard/nothing.txt"})}, {"stdout", "0 files pulled.\n"}}});
  EXPECT_EQ(failure("android_pull", Json{{"path", "/sdcard/a.txt"}}),
            "It could not be downloaded: adb: error: failed to copy '/sdcard/a.txt': Connection reset");
  EXPECT_EQ(
      failure("android_pull", Json{{"path", "/sdcard/missing.txt"}}),
      "It could not be downloaded: adb: error: failed to stat remote object '/sdcard/missing.txt': No such "
      "file or directory");
  // The exit code says success, but without a file there is nothing to keep. The call fails with
  // adb's standard output as the reason.
  EXPECT_EQ(failure("android_pull", Json{{"path", "/sdcard/nothing.txt"}}),
            "It could not be downloaded: 0 files pulled.");
  // No temporary file, no "a (2).txt" and no empty file for the other two names.
  EXPECT_EQ(kept(), std::vector<std::string>{"a.txt"});
  EXPECT_EQ(testing::read_file(downloads("a.txt")), "mine");

  // The folder is made before adb runs, and a folder that cannot be made fails the call.
  testing::TempDir other;
  // A plain file where the folder Downloads should be, so the folder can't be made on any
  // platform.
  other.write("Downloads", "a file in the way");
  // Built by hand because the fixture's call() uses its own home folder, and this case needs the
  // other one.
  auto runner = std::make_shared<const AdbRunner>(adb.program());
  const ToolOutcome blocked =
      testing::run_on(runtime.executor(),
                      android_tool("android_pull", Json{{"path", "/sdcard/a.txt"}}, other.str(), runner, {}));
  ASSERT_FALSE(blocked);
  // The middle of the text is the system's own error and differs between platforms, so the start
  // and the closing bracket alone are compared.
  EXPECT_TRUE(blocked.error().starts_with("Downloads\\Orvanta could not be made: ")) << blocked.error();
  EXPECT_TRUE(blocked.error().ends_with(")")) << blocked.error();
}

TEST_F(AndroidPullTest, PicturesComeBackAsPictures) {
  // The first picture is one pixel wider than 1280. The other two lie on either side of the size
  // limit: 20 MiB is 20971520 bytes, which is still tried as a picture, and one byte more is not.
  rules({Json{{"prefix", on_emu({"pull", "/sdcard/DCIM/cat.PNG"})}, {"write_png", Json::array({1281, 100})}},
         Json{{"prefix", on_emu({"pull", "/sdcard/DCIM/a.JPG"})}, {"write_bytes", 20971521}},
         Json{{"prefix", on_emu({"pull", "/sdcard/DCIM/b.jpg"})}, {"write_bytes", 20971520}}});
  const Json cat = result("android_pull", Json{{"path", "/sdcard/DCIM/cat.PNG"}});
  // The size of the PNG isn't known beforehand, so the expected kilobytes are worked out from the
  // saved file, rounded up.
  const std::uint64_t size = std::filesystem::file_size(downloads("cat.PNG"));
  EXPECT_EQ(cat["text"], "Downloaded /sdcard/DCIM/cat.PNG to " + downloads("cat.PNG") + " (" +
                             std::to_string((size + 1023) / 1024) + " KB).");
  // The text must come first in the result; comparing the values by key would not show the order.
  EXPECT_EQ(cat.begin().key(), "text");
  ASSERT_EQ(cat["image"]["media_type"], "image/jpeg");
  // The picture is decoded again so that its real measurements are checked, not just its label.
  const Result<std::string> jpeg = base64_decode(cat["image"]["data"].get<std::string>());
  ASSERT_TRUE(jpeg);
  const Result<images::Picture> sent = images::decode_picture(*jpeg);
  ASSERT_TRUE(sent) << sent.error();
  // The width shrinks from 1281 to 1280. The height would be 100 × 1280 / 1281, about 99.9, and
  // rounds back to 100.
  EXPECT_EQ(sent->width, 1280u);
  EXPECT_EQ(sent->height, 100u);

  // Over 20 MiB: the text alone. Within it but no picture: the text, and a note that showing
  // it failed; the file itself is downloaded either way.
  EXPECT_EQ(result("android_pull", Json{{"path", "/sdcard/DCIM/a.JPG"}}),
            text_result("Downloaded /sdcard/DCIM/a.JPG to " + downloads("a.JPG") + " (20481 KB)."));
  EXPECT_EQ(result("android_pull", Json{{"path", "/sdcard/DCIM/b.jpg"}}),
            text_result("Downloaded /sdcard/DCIM/b.jpg to " + downloads("b.jpg") +
                        " (20480 KB). It could not be shown as a picture."));
}

TEST_F(AndroidToolTest, ScreenSummarizesTheDump) {
  // A small dump with one button that has text and one that has a description alone; both can be
  // clicked.
  const std::string dump =
      R"(<?xml version='1.0' encoding='UTF-8' standalone='yes' ?><hierarchy rotation="0">)"
      R"(<node text="OK" resource-id="android:id/button1" clickable="true" bounds="[540,1200][900,1300]"/>)"
      R"(<node text="" content-desc="Back" clickable="true" bounds="[0,0][100,100]"/></hierarchy>)";
  const Args screen = shell(std::string(kScreenDumpScript));
  rules({answer(screen, {{"stdout", dump + "\n"}})});
  // The points are the middles of the bounds: (540+900)/2 = 720 and (1200+1300)/2 = 1250 for the
  // first, 50 and 50 for the second.
  EXPECT_EQ(
      result("android_screen"),
      text_result("tap (720, 1250) text=\"OK\" id=button1 clickable\ntap (50, 50) desc=\"Back\" clickable"));
  EXPECT_EQ(runs(), (std::vector<Args>{kDevices, screen}));
  // Pins the script's length, so that a change to it doesn't go unnoticed.
  EXPECT_EQ(kScreenDumpScript.size(), 146u);

  const std::string nothing =
      "Nothing could be read from the screen (it may be locked, or showing something uiautomator cannot "
      "see). Try "
      "android_screenshot.";
  // A proper dump whose one node has no text, description or id and can't be clicked. It gives no
  // lines, which is answered as a failure with advice, the same as no output at all.
  rules({answer(
      screen,
      {{"stdout", "<?xml version='1.0' ?><hierarchy rotation=\"0\"><node text=\"\"/></hierarchy>"}})});
  EXPECT_EQ(failure("android_screen"), nothing);
  rules({answer(screen, {})});
  EXPECT_EQ(failure("android_screen"), nothing);

  // A dump that failed is a failure with its words, never an empty screen.
  rules({answer(screen, {{"stderr", "ERROR: could not get idle state.\n"}})});
  // The exit code is not set here, so the words on standard error are enough to call the dump
  // failed when no dump came with them.
  EXPECT_EQ(failure("android_screen"), "The screen could not be read: ERROR: could not get idle state.");
  rules({answer(screen, {{"stderr", "error: device offline\n"}, {"exit", 1}})});
  EXPECT_EQ(failure("android_screen"), "The screen could not be read: error: device offline");
  // Standard output holds words instead of a dump; they are passed on as the reason and not
  // searched for nodes.
  rules({answer(screen, {{"stdout", "null root node returned by UiTestAutomationBridge.\n"}})});
  EXPECT_EQ(failure("android_screen"),
            "The screen could not be read: null root node returned by UiTestAutomationBridge.");
}

TEST_F(AndroidToolTest, ScreenshotsReportThePhonesOwnSize) {
  // Uses exec-out rather than shell, because the PNG is binary and adb passes exec-out's bytes on
  // unchanged.
  const Args capture = on_emu({"exec-out", "screencap", "-p"});
  rules({answer(capture, {{"png", Json::array({1080, 2400})}})});
  const Json shot = result("android_screenshot");
  // The text gives the phone's own size, not that of the smaller picture sent along. Taps are
  // counted in the phone's pixels, so the picture's size would put them in the wrong place.
  EXPECT_EQ(shot["text"],
            "Screenshot of emulator-5554. The phone's screen is 1080\u00d72400 pixels: give taps and swipes "
            "in those.");
  ASSERT_EQ(shot["image"]["media_type"], "image/jpeg");
  EXPECT_EQ(shot.begin().key(), "text");
  const Result<std::string> jpeg = base64_decode(shot["image"]["data"].get<std::string>());
  ASSERT_TRUE(jpeg);
  const Result<images::Picture> sent = images::decode_picture(*jpeg);
  ASSERT_TRUE(sent) << sent.error();
  // The longer side is brought down to 1280 and the other follows: 1080 × 1280 / 2400 = 576.
  EXPECT_EQ(sent->width, 576u);
  EXPECT_EQ(sent->height, 1280u);
  EXPECT_EQ(runs(), (std::vector<Args>{kDevices, capture}));

  rules({answer(capture, {{"stdout", "not a picture"}, {"stderr", "error: closed\n"}, {"exit", 1}})});
  EXPECT_EQ(failure("android_screenshot"), "The screenshot could not be taken: error: closed");
  // adb reports success but the bytes are no picture and there are no words to pass on, so the
  // tool gives the likely reasons itself.
  rules({answer(capture, {{"stdout", "not a picture"}})});
  EXPECT_EQ(failure("android_screenshot"),
            "The screenshot could not be taken: the screen may be locked or protected");
}

TEST_F(AndroidToolTest, ToolsRunOnTheNamedPhone) {
  adb.phones({{kEmu, "device"}, {"R58M", "device"}});
  // Two ready phones and no serial: the call must stop at the choice instead of taking the first.
  EXPECT_EQ(failure("android_info"),
            "Several phones are plugged in: say which with `serial` (emulator-5554, R58M).");
  EXPECT_EQ(result("android_info", Json{{"serial", "R58M"}}), text_result("Nothing came back."));
  // The first listing belongs to the refused call. The command of the second carries -s R58M, so
  // the chosen serial does reach adb.
  EXPECT_EQ(runs(),
            (std::vector<Args>{kDevices, kDevices, {"-s", "R58M", "shell", std::string(kPhoneInfoScript)}}));
}

TEST_F(AndroidToolTest, AnAdbThatCannotRunFailsEveryTool) {
  testing::TempDir empty;
  // Points to a program that isn't there, in a folder that is empty.
  auto runner = std::make_shared<const AdbRunner>(empty.at("adb"));
  // Goes through the tool table itself, so a tool added later is covered without a change here.
  for (const AndroidToolRow& row : android_tools()) {
    const ToolOutcome outcome = testing::run_on(
        runtime.executor(), android_tool(std::string(row.name), Json::object(), home.str(), runner, {}));
    ASSERT_FALSE(outcome) << row.name;
    // The arguments are empty, which many tools would refuse, yet each gives the same error about
    // adb: the first run comes before the arguments are read. The system's words come from a
    // helper because they differ between platforms.
    EXPECT_EQ(outcome.error(), "adb could not be run: " + testing::no_such_file_text()) << row.name;
  }
}

}  // namespace
}  // namespace orvanta::android
