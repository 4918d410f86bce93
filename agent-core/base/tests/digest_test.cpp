/*
 * Checks SHA-256, hex, Base64 and the random sources through their public functions. Hashes and
 * encodings are held against published vectors, and Base64 is also decoded again so that both
 * directions must agree. Malformed Base64 must fail with a text that names the cause. Random
 * output has no expected value, so only its shape and its variation are tested.
 */
#include "base/digest.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace orvanta {
namespace {

using ::testing::HasSubstr;

// GoogleTest's regular expressions on Windows know no brackets: the character sets by hand.
constexpr std::string_view kBase64Digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kLowerHexDigits = "0123456789abcdef";

// An empty text passes, because nothing in it lies outside `allowed`.
bool only_of(std::string_view text, std::string_view allowed) {
  return text.find_first_not_of(allowed) == std::string_view::npos;
}

TEST(Sha256, KnownVectors) {
  // The third input is 56 bytes long: with the marker byte and the 8-byte length it comes to 65,
  // so its padding spills into a second 64-byte block.
  const std::pair<std::string, const char*> vectors[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& [input, expected] : vectors) {
    EXPECT_EQ(sha256_hex(input), expected) << input.size() << " bytes";
    // The raw digest, printed by hex_lower, has to match the text that sha256_hex gives directly.
    EXPECT_EQ(hex_lower(sha256(input)), expected);
  }
}

TEST(HexLower, TwoDigitsPerByteInOrder) {
  // 0x00 and 0x0f show that a small byte keeps its leading zero.
  const std::array<std::uint8_t, 5> bytes{0x00, 0x0f, 0xa0, 0xff, 0x5c};
  EXPECT_EQ(hex_lower(bytes), "000fa0ff5c");
  EXPECT_EQ(hex_lower({}), "");
}

TEST(Base64, Rfc4648Vectors) {
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [bytes, text] : vectors) {
    EXPECT_EQ(base64_encode(bytes), text);
    const auto decoded = base64_decode(text);
    ASSERT_TRUE(decoded.ok()) << text << ": " << decoded.error();
    EXPECT_EQ(*decoded, bytes);
  }
}

TEST(Base64, EveryByteValueRoundTrips) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(255 - i));
  // 37 is one more than a multiple of 3, so the lengths 0, 37 and 74 leave remainders 0, 1 and 2
  // and bring no, two and one padding signs.
  for (std::size_t length = 0; length <= bytes.size(); length += 37) {
    const std::string part = bytes.substr(0, length);
    const std::string text = base64_encode(part);
    // Without padding, find() gives npos and substr() then takes the whole text.
    const std::string_view digits = std::string_view(text).substr(0, text.find('='));
    EXPECT_TRUE(only_of(digits, kBase64Digits)) << text;
    EXPECT_LE(text.size() - digits.size(), 2U) << text;
    EXPECT_TRUE(only_of(std::string_view(text).substr(digits.size()), "=")) << text;
    EXPECT_EQ(*base64_decode(text), part);
  }
}

TEST(Base64, DecodeIsStrict) {
  // Positions count from 1, and the length is judged first: "Zm9v Zg==" has 9 characters, so its
  // length is reported and not its space. In "Zh==", h is 33 (100001), whose last four bits belong
  // to no byte and must be zero.
  const std::pair<const char*, const char*> refused[] = {
      {"Zg", "not a multiple of 4"},
      {"Zg=", "not a multiple of 4"},
      {"Zm9v\n", "not a multiple of 4"},
      {"Zm9v Zg==", "not a multiple of 4"},
      {"Zm 9", "invalid character at position 3"},
      {"Zm=v", "invalid character at position 3"},
      {"Z===", "invalid character at position 2"},
      {"====", "invalid character at position 1"},
      {"Zg==Zg==", "invalid character at position 3"},
      {"Zm-_", "invalid character at position 3"},
      {"Zh==", "non-zero bits"},
      {"Zm9=", "non-zero bits"},
  };
  for (const auto& [text, error] : refused) {
    const auto decoded = base64_decode(text);
    ASSERT_FALSE(decoded.ok()) << text;
    EXPECT_THAT(decoded.error(), HasSubstr(error)) << text;
  }
}

TEST(RandomBytes, FillsLargeBuffers) {
  std::vector<std::uint8_t> buffer(1 << 16, 0);
  ASSERT_TRUE(random_bytes(buffer));
  // 64 KiB of zeros from a working source is not a real possibility.
  EXPECT_TRUE(std::any_of(buffer.begin(), buffer.end(), [](std::uint8_t b) { return b != 0; }));
  // An empty buffer counts as success.
  EXPECT_TRUE(random_bytes({}));
}

TEST(RandomHexId, Is32LowerCaseHexDigitsAndFresh) {
  const std::string first = random_hex_id();
  const std::string second = random_hex_id();
  for (const std::string& id : {first, second}) {
    EXPECT_EQ(id.size(), 32U) << id;
    EXPECT_TRUE(only_of(id, kLowerHexDigits)) << id;
  }
  EXPECT_NE(first, second);
}

}  // namespace
}  // namespace orvanta
