// The pure pieces of the Android tools: reading adb's output, reading arguments, quoting values
// for the phone's shell, the shell command checks, the logcat command, package lines, the screen
// dump summary and the names of pulled files.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "android/adb_output.hpp"
#include "android/android_args.hpp"
#include "android/file_tools.hpp"
#include "android/input_tools.hpp"
#include "android/phone_list.hpp"
#include "android/pulled_files.hpp"
#include "android/shell_quoting.hpp"
#include "android/shell_tools.hpp"
#include "android/ui_dump.hpp"

namespace orvanta::android {
namespace {

using json::Json;
using Strings = std::vector<std::string>;

// Copies the views into strings that can be compared with a Strings list. The copy happens in the
// same full expression as the call that gave the views, so views into a temporary argument are
// still valid.
Strings texts(const std::vector<std::string_view>& views) { return Strings(views.begin(), views.end()); }

TEST(OutputText, DecodesAndTrimsTheEndOnly) {
  // Wraps the bytes as the standard output of a run that succeeded, with nothing on standard
  // error.
  const auto text = [](std::string bytes) { return output_text(AdbOutput{std::move(bytes), "", true}); };
  // The spaces in front stay, since indentation can matter in phone output; the whole mixed run of
  // blanks and line ends behind the text goes.
  EXPECT_EQ(text("  a b \r\n\t\n"), "  a b");
  EXPECT_EQ(text(" \n "), "");
  // The byte FF can't occur in UTF-8, so it is replaced by EF BF BD, the encoding of U+FFFD,
  // instead of failing the whole text.
  EXPECT_EQ(text("a\xFF"), "a\xEF\xBF\xBD");
  // A carriage return is dropped just before a line feed: "a\r\n" gives "a", while the lone one in
  // "b\rc" stays. The empty line is kept, and "d" counts as a line without a line feed after it.
  EXPECT_EQ(texts(output_lines("a\r\nb\rc\n\nd")), (Strings{"a", "b\rc", "", "d"}));
  // Empty output has no lines, rather than one empty line, and in the next case a closing line
  // feed opens no further line.
  EXPECT_EQ(texts(output_lines("")), Strings{});
  EXPECT_EQ(texts(output_lines("a\n")), Strings{"a"});
  // C2 A0 is a no-break space in UTF-8 and parts words like a blank or tab. The literal is split
  // in two because "c" is a hex digit and would otherwise be read as part of the \xA0 escape.
  EXPECT_EQ(texts(output_words(" a\tb\xC2\xA0"
                               "c  ")),
            (Strings{"a", "b", "c"}));
}

TEST(FailureWords, PreferStandardErrorOverOutput) {
  // Standard error wins when both streams hold text. With it empty, standard output is used,
  // trimmed at its end: "out\n" gives "out".
  EXPECT_EQ(failure_message(AdbOutput{"out\n", "err", false}), "err");
  EXPECT_EQ(failure_message(AdbOutput{"out\n", "", false}), "out");
  EXPECT_EQ(failure_words(AdbOutput{"", "", false}), "adb ended with an error and said nothing more");
}

TEST(PhoneList, ReadsReadyPhonesAfterTheHeader) {
  // The daemon lines stand before the header and are skipped. After it come a carriage return, a
  // blank line between two phones and a serial parted from its state by a space instead of a tab;
  // none of these ends the list. R58M12 is left out because its state is not "device".
  const std::string starting =
      "* daemon not running; starting now at tcp:5037\n* daemon started successfully\n"
      "List of devices attached\r\nemulator-5554\tdevice\r\n\nR58M12\tunauthorized\n0123 device\n\n";
  EXPECT_EQ(device_serials(starting), (Strings{"emulator-5554", "0123"}));
  EXPECT_EQ(device_serials("List of devices attached\nemulator-5554\tdevice\n"), Strings{"emulator-5554"});
  // No header: no phones, whatever the lines say.
  EXPECT_EQ(device_serials("emulator-5554\tdevice\n"), Strings{});
  EXPECT_EQ(device_serials(""), Strings{});

  // One line and the serial it should give; nullopt stands for a line that names no ready phone.
  struct Line {
    std::string line;
    std::optional<std::string> serial;
  };
  // The second word must be exactly "device". So "Device" fails on its case, the header fails
  // because its second word is "of", and a lone "device" has no second word. Words after the state
  // are ignored.
  const std::vector<Line> lines = {
      {"emulator-5554\tdevice", "emulator-5554"},
      {"a  device  product:x", "a"},
      {"a unauthorized", std::nullopt},
      {"a offline", std::nullopt},
      {"a Device", std::nullopt},
      {"List of devices attached", std::nullopt},
      {"", std::nullopt},
      {"device", std::nullopt},
  };
  for (const Line& l : lines) EXPECT_EQ(parse_device_line(l.line), l.serial) << l.line;
}

TEST(PhoneList, ListsEveryPhoneWithStateAndModel) {
  // Covers the odd lines of the long listing: a blank one is skipped, a phone without a model gets
  // an empty one, and in "X device model: model:second" the first model: word wins although it is
  // empty. The single word "model:Odd" is both the serial and the source of the model, with no
  // state.
  const std::string listed =
      "* daemon started successfully\nList of devices attached\n"
      "emulator-5554  device product:sdk model:Pixel_7_Pro device:emu64 transport_id:1\n"
      "   \n"
      "R58M12\tunauthorized usb:1-1 transport_id:2\n"
      "X device model: model:second\n"
      "model:Odd\n";
  const std::vector<Json> phones = parse_devices(listed);
  ASSERT_EQ(phones.size(), 4u);
  // Comparing the compact text rather than the objects also fixes the order of the fields, and
  // shows the underscores of Pixel_7_Pro turned into spaces.
  EXPECT_EQ(json::compact(Json(phones)),
            R"([{"serial":"emulator-5554","state":"device","model":"Pixel 7 Pro"},)"
            R"({"serial":"R58M12","state":"unauthorized","model":""},)"
            R"({"serial":"X","state":"device","model":""},)"
            R"({"serial":"model:Odd","state":"","model":"Odd"}])");
  EXPECT_TRUE(parse_devices("emulator-5554 device\n").empty());
}

TEST(AdbArgs, PutTheSerialFirst) {
  // Each argument stays an element of its own, so "a b" needs no quoting on the way to adb.
  EXPECT_EQ(adb_device_args("emu", {"push", "a b", "/sdcard/"}),
            (Strings{"-s", "emu", "push", "a b", "/sdcard/"}));
  EXPECT_EQ(adb_device_args("emu", {}), (Strings{"-s", "emu"}));
}

TEST(AndroidArgs, ReadTextsNumbersAndFlags) {
  // One value of each kind. The string "true" and the number 5 are there to show that neither
  // helper converts between kinds.
  const Json args = {{"t", "  a b \n"}, {"n", 5}, {"yes", true}, {"str_true", "true"}};
  EXPECT_EQ(android_text_arg(args, "t"), "a b");
  // A number is not turned into text: it gives the same empty string as a missing key, or as
  // arguments that are not an object.
  EXPECT_EQ(android_text_arg(args, "n"), "");
  EXPECT_EQ(android_text_arg(args, "missing"), "");
  EXPECT_EQ(android_text_arg(Json::array({"t"}), "t"), "");
  EXPECT_TRUE(android_flag_arg(args, "yes"));
  // A flag is on for the JSON value true alone, so a caller who sends "true" as a string gets the
  // default behaviour.
  EXPECT_FALSE(android_flag_arg(args, "str_true"));
  EXPECT_FALSE(android_flag_arg(args, "n"));
  EXPECT_FALSE(android_flag_arg(nullptr, "yes"));

  using Limits = std::numeric_limits<std::int64_t>;
  // The value is kept as JSON text so that the parser picks the number's kind: signed, unsigned or
  // floating point.
  struct Case {
    std::string json;
    std::optional<std::int64_t> value;
  };
  // Fractions are cut toward zero, so -2.9 gives -2 and -0.5 gives 0. Numbers outside the 64-bit
  // range stop at its ends: 1e19 is above 9223372036854775807 and gives that maximum. The range
  // has to be checked before a floating-point value is converted, because C++ leaves an
  // out-of-range conversion undefined. Anything that is not a number gives nullopt.
  const std::vector<Case> cases = {
      {"12", 12},
      {"12.9", 12},
      {"-0.5", 0},
      {"-2.9", -2},
      {"0", 0},
      {"-7", -7},
      {"1e19", Limits::max()},
      {"1e30", Limits::max()},
      {"-1e30", Limits::min()},
      {"18446744073709551615", Limits::max()},
      {"9223372036854775807", Limits::max()},
      {"-9223372036854775808", Limits::min()},
      {"\"12\"", std::nullopt},
      {"null", std::nullopt},
      {"true", std::nullopt},
      {"[1]", std::nullopt},
      {"{\"a\": 1}", std::nullopt},
  };
  for (const Case& c : cases) {
    const Json wrapped = {{"n", Json::parse(c.json)}};
    EXPECT_EQ(android_int_arg(wrapped, "n"), c.value) << c.json;
  }
  EXPECT_EQ(android_int_arg(Json::object(), "n"), std::nullopt);
  EXPECT_EQ(android_int_arg(Json(5), "n"), std::nullopt);
}

TEST(ShellQuoting, KeepsEveryValueInsideItsQuotes) {
  // `quoted` is expected from both shell_quote and quote_for_phone, and `input_text` from
  // quote_input_text, which also rewrites blanks and percent signs.
  struct Case {
    std::string value;
    std::string quoted;
    std::string input_text;
  };
  // A single quote closes the quoting, adds an escaped quote and opens it again: a'b becomes
  // 'a'\''b'. Inside single quotes the shell expands nothing, so $(reboot) stays plain text. For
  // typed text a blank becomes %s and a percent sign becomes \%, so "50% off" is 50, \%, %s and
  // off, joined as 50\%%soff.
  const std::vector<Case> cases = {
      {"", "''", "''"},
      {"a'b", "'a'\\''b'", "'a'\\''b'"},
      {"it's me", "'it'\\''s me'", "'it'\\''s%sme'"},
      {"50% off", "'50% off'", "'50\\%%soff'"},
      {"$(reboot); `id` \"x\" \\n", "'$(reboot); `id` \"x\" \\n'", "'$(reboot);%s`id`%s\"x\"%s\\n'"},
      {"''", "''\\'''\\'''", "''\\'''\\'''"},
      {"  ", "'  '", "'%s%s'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shell_quote(c.value), c.quoted) << c.value;
    EXPECT_EQ(quote_input_text(c.value), c.input_text) << c.value;
    EXPECT_EQ(*quote_for_phone("path", c.value), c.quoted) << c.value;
  }
  // The length 3 is given because a string built from the bare literal would end at the NUL and
  // the refusal would not be reached.
  const Result<std::string> nul = quote_for_phone("path", std::string("a\0b", 3));
  ASSERT_FALSE(nul);
  EXPECT_EQ(nul.error(), "`path` holds a NUL character, which the phone's shell cannot take.");
}

TEST(PackageNames, NeedLettersDigitsDotsUnderscoresAndADot) {
  // The last name is 254 letters and a dot, 255 characters in all, which is the longest accepted
  // length. A dot may come first, as in ".x", as long as the name is more than dots.
  for (const std::string& name :
       Strings{"com.example.app", "a.b", "com.android.chrome", "A_1.b2", ".x", std::string(254, 'a') + "."}) {
    EXPECT_TRUE(is_package_name(name)) << name;
  }
  // "settings" has no dot, and the last name has 256 characters, one too many. The letter in
  // "com.ex\xC3\xA4mple" is refused because letters outside ASCII don't count.
  for (const std::string& name :
       Strings{"", ".", "..", "settings", "com.example-app", "com.example app", "com.ex\xC3\xA4mple",
               "com.example;reboot", "'a.b'", std::string(255, 'a') + "."}) {
    EXPECT_FALSE(is_package_name(name)) << name;
  }
}

TEST(PackageLines, KeepThePackagePrefixAndTheFilter) {
  EXPECT_EQ(parse_package_line("package:com.android.chrome", ""), "com.android.chrome");
  EXPECT_EQ(parse_package_line("package:com.android.chrome", "chrome"), "com.android.chrome");
  // The match ignores the case of the package name, but the name comes back as the phone wrote it.
  // Every filter given here is already lower case.
  EXPECT_EQ(parse_package_line("package:com.Android.Chrome", "android.chrome"), "com.Android.Chrome");
  EXPECT_EQ(parse_package_line("package:com.android.chrome", "firefox"), std::nullopt);
  EXPECT_EQ(parse_package_line("Package:com.a", ""), std::nullopt);
  EXPECT_EQ(parse_package_line(" package:com.a", ""), std::nullopt);
  // A bare prefix gives an empty name, not nullopt, so a caller can't take a present value to mean
  // a name with characters in it.
  EXPECT_EQ(parse_package_line("package:", ""), "");
}

TEST(AndroidKeys, NamesComeInTableOrder) {
  // The refusal of android_key spells out this same list, so a key added to the table or moved in
  // it changes that text as well.
  EXPECT_EQ(android_key_names(),
            "home, back, recents, enter, tab, delete, up, down, left, right, menu, search, volume_up, "
            "volume_down, power, wakeup");
}

TEST(ShellCommands, RefuseRootAndBootloaderReboots) {
  const std::string su = "The toolkit does not run su: no root.";
  const std::string boot = "The toolkit does not reboot into a bootloader or recovery.";
  // A command and the refusal expected for it; nullopt means that the command may run.
  struct Case {
    std::string command;
    std::optional<std::string> refusal;
  };
  // Words are compared whole and without regard to case, so "SU" is refused while "sudo" and
  // "su_ok" pass. Operators part words as blanks do, which is how "ls|su" and "reboot;bootloader"
  // are caught. Each reboot is looked at with the word after it: in "reboot && reboot recovery"
  // the second one brings the refusal. When both rules apply, the su text is given.
  const std::vector<Case> cases = {
      {"su -c id", su},
      {"/system/bin/su", su},
      {"/system/xbin/su", su},
      {"echo ok; su", su},
      {"(su)", su},
      {"SU", su},
      {"ls|su", su},
      {"x&&su", su},
      {"$su", su},
      {"`su`", su},
      {"echo\xC2\xA0su", su},
      {"sudo ls", std::nullopt},
      {"echo su_ok", std::nullopt},
      {"echo 'su'", std::nullopt},
      {"echo \"su\"", std::nullopt},
      {"Reboot Bootloader", boot},
      {"reboot && reboot recovery", boot},
      {"reboot;bootloader", boot},
      {"reboot fastboot", boot},
      {"reboot sideload", boot},
      {"reboot download", boot},
      {"reboot edl", boot},
      {"reboot", std::nullopt},
      {"reboot now", std::nullopt},
      {"reboot  now bootloader", std::nullopt},
      {"echo bootloader", std::nullopt},
      {"su reboot bootloader", su},
  };
  for (const Case& c : cases) EXPECT_EQ(check_shell_command(c.command), c.refusal) << c.command;
  // One letter between each pair of separators shows the full set used here: ; & | ( ) ` $ blank
  // and tab. A run of separators gives no empty words.
  EXPECT_EQ(texts(shell_words("a;b&c|d(e)f`g$h i\tj")),
            (Strings{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}));
  EXPECT_EQ(texts(shell_words(";;  ")), Strings{});
}

TEST(Logcat, PriorityAndCommand) {
  struct Priority {
    std::string given;
    std::string used;
  };
  // A single letter is raised to upper case by Unicode rules, not ASCII ones alone, as the last
  // entry shows. An unknown letter, an empty text or more than one letter falls back to V, which
  // shows everything.
  const std::vector<Priority> priorities = {
      {"e", "E"}, {"W", "W"}, {"v", "V"}, {"d", "D"},  {"i", "I"},
      {"f", "F"}, {"X", "V"}, {"", "V"},  {"ww", "V"}, {"\xC4\xB1", "I"},  // ı upper-cases to I
  };
  for (const Priority& p : priorities) EXPECT_EQ(log_priority(p.given), p.used) << p.given;
  // With a tag, the closing *:S silences all other tags; without one, *: carries the priority for
  // all of them. The tag arrives already quoted, since the function puts it into the command as it
  // stands.
  EXPECT_EQ(logcat_command(50, "W", "'MyApp'", ""), "logcat -d -v time -t 50 'MyApp':W *:S");
  EXPECT_EQ(logcat_command(200, "V", "", ""), "logcat -d -v time -t 200 *:V");
  EXPECT_EQ(logcat_command(1, "E", "", "4242"), "logcat -d -v time -t 1 --pid=4242 *:E");
}

TEST(UiDump, SummarizesTheNodesWorthTapping) {
  // The first node's point is the middle of its bounds: (540+900)/2 = 720 and (1200+1300)/2 =
  // 1250. The second has an id but no text or description and can't be clicked, so it gives no
  // line. Bounds without four usable numbers give "no bounds". A number too big for 64 bits is
  // passed over, so the "big" node uses 0, 0, 6 and 8 and gives (3, 4). The "max" node needs a
  // midpoint that doesn't overflow while adding.
  const std::string dump =
      R"(<?xml version='1.0' encoding='UTF-8' standalone='yes' ?><hierarchy rotation="0">)"
      R"(<node index="0" text="OK" resource-id="android:id/button1" class="x" content-desc="" clickable="true" bounds="[540,1200][900,1300]"/>)"
      R"(<node index="1" text="" resource-id="only.an:id/id" clickable="false" bounds="[0,0][10,10]"/>)"
      R"(<node text="a &amp;lt; b &quot;q&quot; &apos;s&apos; &gt;" bounds="[0,0][1080,2400]" clickable="false"/>)"
      R"(<node text="" content-desc="Back" resource-id="plain" clickable="false" bounds=""/>)"
      R"(<node clickable="true" bounds="[1,2][3]"/>)"
      R"(<node text="x" clickable="True" bounds="[-10,-20][30,40]"/>)"
      R"(<node text="big" bounds="[0,99999999999999999999][0][6,8]"/>)"
      R"(<node text="max" bounds="[9223372036854775807,0][9223372036854775807,2]"/>)"
      "</hierarchy>";
  EXPECT_EQ(summarize_ui_dump(dump), (Strings{
                                         "tap (720, 1250) text=\"OK\" id=button1 clickable",
                                         "tap (540, 1200) text=\"a &lt; b \"q\" 's' >\"",
                                         "no bounds desc=\"Back\" id=plain",
                                         "no bounds clickable",
                                         "tap (20, 30) text=\"x\"",
                                         "tap (3, 4) text=\"big\"",
                                         "tap (9223372036854775807, 1) text=\"max\"",
                                     }));
  EXPECT_EQ(summarize_ui_dump("<hierarchy/>"), Strings{});
  EXPECT_EQ(summarize_ui_dump(""), Strings{});
  // A node whose tag never closes is dropped, so a dump cut off in the middle gives no half-read
  // line.
  EXPECT_EQ(summarize_ui_dump(R"(<node text="unclosed)"), Strings{});
}

TEST(UiDump, CutsLongTextsAndStopsAt300Lines) {
  const std::string long_text(200, 'x');
  // Each accented letter takes two bytes, so this is 130 characters in 260 bytes. The cut at 120
  // characters leaves 240 bytes, which a cut counted in bytes would not.
  std::string accents;
  for (int i = 0; i < 130; ++i) accents += "\xC3\xA9";
  const std::vector<std::string> one =
      summarize_ui_dump("<node text=\"" + long_text + "\" content-desc=\"" + accents + "\"/>");
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0],
            "no bounds text=\"" + std::string(120, 'x') + "\" desc=\"" + accents.substr(0, 240) + "\"");

  std::string many;
  for (int i = 0; i < 500; ++i) many += "<node text=\"n" + std::to_string(i) + "\" bounds=\"[0,0][2,2]\"/>";
  const std::vector<std::string> lines = summarize_ui_dump(many);
  // The first 300 of the 500 nodes are kept, so the last line is n299, counted from zero.
  ASSERT_EQ(lines.size(), 300u);
  EXPECT_EQ(lines.back(), "tap (1, 1) text=\"n299\"");
}

TEST(UiDump, AttributesAndEntities) {
  // The name must follow a blank, so "xtext" is not taken for "text" in the next case. A value
  // without its closing double quote, or in single quotes, reads as empty.
  EXPECT_EQ(xml_attribute(R"( text="a" content-desc="b")", "text"), "a");
  EXPECT_EQ(xml_attribute(R"(xtext="a" text="b")", "text"), "b");
  EXPECT_EQ(xml_attribute(R"( text="a)", "text"), "");
  EXPECT_EQ(xml_attribute(R"( text='a')", "text"), "");
  // Decoding is a single pass: &amp;lt; becomes &lt; and is not decoded again into a bracket.
  // Numeric references and names beyond the five of XML stay as written.
  EXPECT_EQ(decode_xml_entities("&amp;lt;"), "&lt;");
  EXPECT_EQ(decode_xml_entities("&quot;&apos;&lt;&gt;&amp;&#65;&nbsp;"), "\"'<>&&#65;&nbsp;");
}

TEST(PulledFileNames, AreCleanedAndNumbered) {
  struct Clean {
    std::string name;
    std::string cleaned;
  };
  // Each forbidden character becomes one underscore, and a character counts once whatever its
  // bytes: C2 85 is a single control character, so the "tab" name ends in two underscores, one for
  // 7F and one for it. Empty, "." and ".." can't name a file and become "file", while "..." is
  // kept.
  const std::vector<Clean> cleaned = {
      {"a:b?.txt", "a_b_.txt"},
      {"\\", "_"},
      {"a/b\\c*d\"e<f>g|h", "a_b_c_d_e_f_g_h"},
      {"tab\there\x7f\xC2\x85", "tab_here__"},
      {"", "file"},
      {".", "file"},
      {"..", "file"},
      {"...", "..."},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80.jpg", "caf\xC3\xA9 \xF0\x9F\x98\x80.jpg"},
  };
  for (const Clean& c : cleaned) EXPECT_EQ(clean_file_name(c.name), c.cleaned) << c.name;

  struct Numbered {
    std::string name;
    int n;
    std::string result;
  };
  // The number 1 leaves the name alone. Others go before the last dot, so a.tar.gz becomes "a.tar
  // (2).gz". A dot at the very start begins no extension, so .profile gets its number at the end.
  const std::vector<Numbered> numbered = {
      {"report.pdf", 1, "report.pdf"},           {"report.pdf", 2, "report (2).pdf"},
      {"report.pdf", 9999, "report (9999).pdf"}, {"report.", 3, "report (3)."},
      {".profile", 2, ".profile (2)"},           {"Makefile", 2, "Makefile (2)"},
      {"a.tar.gz", 2, "a.tar (2).gz"},
  };
  for (const Numbered& c : numbered) EXPECT_EQ(numbered_name(c.name, c.n), c.result) << c.name << " " << c.n;
#ifdef _WIN32
  EXPECT_EQ(download_folder("C:\\Users\\Zo\xC3\xAB"), "C:\\Users\\Zo\xC3\xAB\\Downloads\\Orvanta");
#else
  EXPECT_EQ(download_folder("/home/p"), "/home/p/Downloads/Orvanta");
#endif
  // Takes the host's error text and gives the whole message. The folder is written with a
  // backslash here on every platform, unlike the path from download_folder.
  EXPECT_EQ(make_download_folder("Permission denied (os error 13)"),
            "Downloads\\Orvanta could not be made: Permission denied (os error 13)");
}

TEST(PulledFileSizes, RoundUpToWholeKilobytes) {
  // Part of a kilobyte counts as a whole one, so 1025 bytes give 2 and 3000 give 3, while an exact
  // 2048 stays 2 and an empty file stays 0.
  EXPECT_EQ(kilobytes_rounded_up(0), 0u);
  EXPECT_EQ(kilobytes_rounded_up(1), 1u);
  EXPECT_EQ(kilobytes_rounded_up(2048), 2u);
  EXPECT_EQ(kilobytes_rounded_up(3000), 3u);
  EXPECT_EQ(kilobytes_rounded_up(1025), 2u);
  // The last extension decides, whatever its case. "/a/jpg" below fails because it has no dot, and
  // "b.jpg.txt" because .txt comes last.
  for (const std::string path : {"/a/b.jpg", "/a/B.JPEG", "x.png", "y.webp", "z.GIF"})
    EXPECT_TRUE(is_picture_path(path));
  for (const std::string path : {"/a/b.jpg.txt", "/a/jpg", "x.bmp", "/a/b.pdf"})
    EXPECT_FALSE(is_picture_path(path));
}

}  // namespace
}  // namespace orvanta::android
