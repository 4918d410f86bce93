// Writes agent-core/base/unicode_tables.cpp from the Unicode Character Database:
//   unicode_tables_gen UCD_FOLDER OUTPUT_FILE
// UCD_FOLDER holds UnicodeData.txt, SpecialCasing.txt, PropList.txt and DerivedCoreProperties.txt
// (Debian's unicode-data puts them in /usr/share/unicode). The tables give the general category,
// White_Space, Cased, Case_Ignorable and the full lower and upper case mappings of the root
// locale: the simple mappings of UnicodeData.txt, replaced by the unconditional entries of
// SpecialCasing.txt. The conditional entries (Final_Sigma, the language-specific ones) are left
// out; the final sigma is applied by the code that maps a whole text.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr char32_t kCodePoints = 0x110000;

// The category names in the order of the project's GeneralCategory.
constexpr std::array<std::string_view, 30> kCategoryNames = {
    "Cn", "Lu", "Ll", "Lt", "Lm", "Lo", "Mn", "Me", "Mc", "Nd", "Nl", "No", "Zs", "Zl", "Zp",
    "Cc", "Cf", "Co", "Cs", "Pd", "Ps", "Pe", "Pc", "Po", "Sm", "Sc", "Sk", "So", "Pi", "Pf"};

[[noreturn]] void die(const std::string& why) {
  std::cerr << "unicode_tables_gen: " << why << '\n';
  std::exit(1);
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::vector<std::string_view> split(std::string_view s, char by) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t at = s.find(by);
    parts.push_back(trim(s.substr(0, at)));
    if (at == std::string_view::npos) return parts;
    s.remove_prefix(at + 1);
  }
}

char32_t hex(std::string_view s) {
  if (s.empty() || s.size() > 6) die("bad code point '" + std::string(s) + "'");
  char32_t value = 0;
  for (const char c : s) {
    int digit = 0;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      die("bad code point '" + std::string(s) + "'");
    }
    value = value * 16 + static_cast<char32_t>(digit);
  }
  if (value >= kCodePoints) die("code point out of range: " + std::string(s));
  return value;
}

std::vector<char32_t> hex_list(std::string_view s) {
  std::vector<char32_t> list;
  for (const std::string_view part : split(s, ' ')) {
    if (!part.empty()) list.push_back(hex(part));
  }
  return list;
}

// The lines of a data file with their comments removed, blank lines left out.
std::vector<std::string> data_lines(const std::string& path, std::string* first_line = nullptr) {
  std::ifstream in(path);
  if (!in) die("cannot read " + path);
  std::vector<std::string> lines;
  std::string line;
  bool first = true;
  while (std::getline(in, line)) {
    if (first && first_line != nullptr) *first_line = line;
    first = false;
    const std::string_view data = trim(std::string_view(line).substr(0, line.find('#')));
    if (!data.empty()) lines.emplace_back(data);
  }
  return lines;
}

// The code points with a binary property in a file of "first..last ; Property" lines.
std::vector<bool> property(const std::string& path, std::string_view name) {
  std::vector<bool> has(kCodePoints, false);
  bool found = false;
  for (const std::string& line : data_lines(path)) {
    const std::vector<std::string_view> fields = split(line, ';');
    if (fields.size() < 2 || fields[1] != name) continue;
    found = true;
    const std::size_t dots = fields[0].find("..");
    const char32_t first = hex(fields[0].substr(0, dots));
    const char32_t last = dots == std::string_view::npos ? first : hex(fields[0].substr(dots + 2));
    for (char32_t c = first; c <= last; ++c) has[c] = true;
  }
  if (!found) die("no " + std::string(name) + " in " + path);
  return has;
}

struct Data {
  std::vector<std::uint8_t> category = std::vector<std::uint8_t>(kCodePoints, 0);
  std::vector<std::vector<char32_t>> lower = std::vector<std::vector<char32_t>>(kCodePoints);
  std::vector<std::vector<char32_t>> upper = std::vector<std::vector<char32_t>>(kCodePoints);
};

std::uint8_t category_number(std::string_view name) {
  const auto* at = std::find(kCategoryNames.begin(), kCategoryNames.end(), name);
  if (at == kCategoryNames.end()) die("unknown general category " + std::string(name));
  return static_cast<std::uint8_t>(at - kCategoryNames.begin());
}

void read_unicode_data(const std::string& path, Data& data) {
  char32_t range_first = kCodePoints;  // the first code point of a First>..Last> range
  for (const std::string& line : data_lines(path)) {
    const std::vector<std::string_view> f = split(line, ';');
    if (f.size() != 15) die("bad line in " + path + ": " + line);
    const char32_t c = hex(f[0]);
    const std::uint8_t category = category_number(f[2]);
    if (f[1].ends_with(", First>")) {
      range_first = c;
      continue;
    }
    const char32_t first = f[1].ends_with(", Last>") && range_first < c ? range_first : c;
    range_first = kCodePoints;
    for (char32_t k = first; k <= c; ++k) data.category[k] = category;
    if (!f[12].empty()) data.upper[c] = {hex(f[12])};
    if (!f[13].empty()) data.lower[c] = {hex(f[13])};
  }
}

void read_special_casing(const std::string& path, Data& data) {
  for (const std::string& line : data_lines(path)) {
    const std::vector<std::string_view> f = split(line, ';');
    if (f.size() < 4) die("bad line in " + path + ": " + line);
    if (f.size() > 4 && !f[4].empty()) continue;  // a condition: context or language
    const char32_t c = hex(f[0]);
    data.lower[c] = hex_list(f[1]);
    data.upper[c] = hex_list(f[3]);
  }
}

// "0x1F600" for the tables.
std::string cp(char32_t c) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(c));
  return text;
}

// Writes `items` as the body of an array, as many to a line as fit in 110 columns.
void write_items(std::ostream& out, const std::vector<std::string>& items) {
  std::string line = "   ";
  for (const std::string& item : items) {
    if (line.size() + 1 + item.size() + 1 > 110) {
      out << line << '\n';
      line = "   ";
    }
    line += ' ' + item + ',';
  }
  if (line.size() > 3) out << line << '\n';
}

void write_table(std::ostream& out, std::string_view type, std::string_view name,
                 const std::vector<std::string>& items) {
  out << "\nconstexpr " << type << " k_" << name << "[] = {\n";
  write_items(out, items);
  out << "};\nconst std::span<const " << type << "> " << name << "{k_" << name << "};\n";
}

std::vector<std::string> ranges(const std::vector<bool>& has) {
  std::vector<std::string> items;
  for (char32_t c = 0; c < kCodePoints; ++c) {
    if (!has[c]) continue;
    char32_t last = c;
    while (last + 1 < kCodePoints && has[last + 1]) ++last;
    items.push_back("{" + cp(c) + ", " + cp(last) + "}");
    c = last;
  }
  return items;
}

std::vector<std::string> category_runs(const Data& data) {
  std::vector<std::string> items;
  for (char32_t c = 0; c < kCodePoints; ++c) {
    if (c > 0 && data.category[c] == data.category[c - 1]) continue;
    items.push_back("(" + cp(c) + "u << 5) | " + std::to_string(data.category[c]) + "u");
  }
  return items;
}

// The code points whose mapping is one other code point, as runs of equal delta and stride.
std::vector<std::string> case_runs(const std::vector<std::vector<char32_t>>& mapping) {
  std::vector<std::pair<char32_t, std::int32_t>> moved;
  for (char32_t c = 0; c < kCodePoints; ++c) {
    if (mapping[c].size() == 1 && mapping[c][0] != c) {
      moved.emplace_back(c, static_cast<std::int32_t>(mapping[c][0]) - static_cast<std::int32_t>(c));
    }
  }
  std::vector<std::string> items;
  for (std::size_t i = 0; i < moved.size();) {
    std::size_t count = 1;
    char32_t stride = 1;
    if (i + 1 < moved.size() && moved[i + 1].second == moved[i].second) {
      stride = moved[i + 1].first - moved[i].first;
    }
    while (stride <= 255 && count < 65535 && i + count < moved.size() &&
           moved[i + count].second == moved[i].second &&
           moved[i + count].first - moved[i + count - 1].first == stride) {
      ++count;
    }
    if (count == 1) stride = 1;
    items.push_back("{" + cp(moved[i].first) + ", " + std::to_string(count) + ", " + std::to_string(stride) +
                    ", " + std::to_string(moved[i].second) + "}");
    i += count;
  }
  return items;
}

std::vector<std::string> case_sequences(const std::vector<std::vector<char32_t>>& mapping) {
  std::vector<std::string> items;
  for (char32_t c = 0; c < kCodePoints; ++c) {
    const std::vector<char32_t>& to = mapping[c];
    if (to.size() < 2) continue;
    if (to.size() > 3) die("a case mapping longer than three code points at " + cp(c));
    std::string item = "{" + cp(c) + ", {";
    for (std::size_t k = 0; k < 3; ++k) item += (k > 0 ? ", " : "") + cp(k < to.size() ? to[k] : 0);
    items.push_back(item + "}}");
  }
  return items;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) die("usage: unicode_tables_gen UCD_FOLDER OUTPUT_FILE");
  const std::string folder = argv[1];
  Data data;
  read_unicode_data(folder + "/UnicodeData.txt", data);
  read_special_casing(folder + "/SpecialCasing.txt", data);
  const std::string derived = folder + "/DerivedCoreProperties.txt";
  std::string version_line;
  data_lines(derived, &version_line);
  // "# DerivedCoreProperties-15.0.0.txt"
  const std::size_t dash = version_line.find('-');
  const std::size_t dot_txt = version_line.rfind(".txt");
  if (dash == std::string::npos || dot_txt == std::string::npos || dot_txt < dash) {
    die("no version in the first line of " + derived);
  }
  const std::string version = version_line.substr(dash + 1, dot_txt - dash - 1);

  std::ostringstream out;
  out << "// Generated by tools/unicode/unicode_tables_gen from the Unicode Character Database\n"
      << "// (Unicode " << version
      << ": UnicodeData.txt, SpecialCasing.txt, PropList.txt, DerivedCoreProperties.txt).\n"
      << "// Do not edit: the build target unicode-tables writes it again.\n"
      << "// clang-format off\n"
      << "#include \"base/unicode_tables.hpp\"\n\n"
      << "namespace orvanta::unicode::tables {\n";
  write_table(out, "CategoryRun", "general_category", category_runs(data));
  write_table(out, "Range", "white_space", ranges(property(folder + "/PropList.txt", "White_Space")));
  write_table(out, "Range", "cased", ranges(property(derived, "Cased")));
  write_table(out, "Range", "case_ignorable", ranges(property(derived, "Case_Ignorable")));
  write_table(out, "CaseRun", "lower_runs", case_runs(data.lower));
  write_table(out, "CaseSequence", "lower_sequences", case_sequences(data.lower));
  write_table(out, "CaseRun", "upper_runs", case_runs(data.upper));
  write_table(out, "CaseSequence", "upper_sequences", case_sequences(data.upper));
  out << "\n}  // namespace orvanta::unicode::tables\n";

  std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
  file << out.str();
  file.close();
  if (!file) die(std::string("cannot write ") + argv[2]);
  return 0;
}
