/*
 * Checks the conversions between UTF-8 strings and fixed-size UTF-16 fields, and the hex text of
 * class ids. Reading a field ends at its terminator or its capacity, whichever comes first;
 * writing one keeps the last unit for the terminator and clears the rest. Broken input in either
 * direction turns into U+FFFD and does not stop the conversion. A round trip at the end joins both
 * directions.
 */
#include "host/text.h"

#include <gtest/gtest.h>

#include <string>

#include "shell/plugin_instance.h"

namespace {

using quor::host::utf16ToUtf8;
using quor::host::utf8ToField;

struct Utf16Case {
  std::u16string units;
  std::string utf8;
};

TEST(HostText, Utf16ToUtf8) {
  const Utf16Case cases[] = {
      {u"Quor Stereo Output", "Quor Stereo Output"},
      {u"\u00B1 3 dB", "\xC2\xB1 3 dB"},                     // two-byte sequence
      {u"\u20AC", "\xE2\x82\xAC"},                           // three-byte sequence
      {std::u16string{0xD83E, 0xDD41}, "\xF0\x9F\xA5\x81"},  // surrogate pair
      {std::u16string{u'a', 0xD83E, u'b'}, "a\xEF\xBF\xBD" "b"},  // unpaired high surrogate
      {std::u16string{0xDD41, u'c'}, "\xEF\xBF\xBD" "c"},         // lone low surrogate
  };
  for (const Utf16Case& c : cases) {
    // The terminator is counted in the length passed on, so the conversion has to stop at it and
    // must not copy it into the result.
    std::u16string terminated = c.units + u'\0';
    EXPECT_EQ(utf16ToUtf8(terminated.data(), terminated.size()), c.utf8);
  }
}

TEST(HostText, Utf16ToUtf8StopsAtCapacityWithoutTerminator) {
  const char16_t field[4] = {u'a', u'b', u'c', u'd'};
  EXPECT_EQ(utf16ToUtf8(field, 4), "abcd");
  EXPECT_EQ(utf16ToUtf8(field, 2), "ab");
  // A pair cut by the field's end is unpaired within the field.
  const char16_t cut[2] = {u'x', 0xD83E};
  EXPECT_EQ(utf16ToUtf8(cut, 2), "x\xEF\xBF\xBD");
}

TEST(HostText, Utf8ToFieldTerminatesZeroFillsAndNeverSplitsAPair) {
  char16_t field[4];
  // The filler makes stale units visible: the zeros expected after the text must have been
  // written.
  for (char16_t& unit : field) unit = 0x5555;
  utf8ToField(field, 4, "ab");
  EXPECT_EQ(std::u16string(field, 4), (std::u16string{u'a', u'b', 0, 0}));

  utf8ToField(field, 4, "ab\xF0\x9F\xA5\x81");  // the pair needs units 2 and 3, unit 3 is the terminator's
  EXPECT_EQ(std::u16string(field, 4), (std::u16string{u'a', u'b', 0, 0}));

  // One letter less leaves units 1 and 2 for the pair and unit 3 for the terminator. U+1F941 less
  // 0x10000 is 0xF941, which splits into 0xD83E and 0xDD41.
  utf8ToField(field, 4, "a\xF0\x9F\xA5\x81");
  EXPECT_EQ(std::u16string(field, 4), (std::u16string{u'a', 0xD83E, 0xDD41, 0}));
}

TEST(HostText, MalformedUtf8BecomesReplacementCharacters) {
  struct Case {
    std::string bytes;
    std::u16string units;
  };
  // Each rejected byte gives its own U+FFFD: two for the overlong slash, three for the encoded
  // surrogate. A valid letter after a broken lead byte is kept.
  const Case cases[] = {
      {"\xFF" "a", u"\uFFFD" "a"},           // not a lead byte
      {"\xC3", u"\uFFFD"},                   // truncated sequence
      {"\xC3" "a", u"\uFFFD" "a"},           // missing continuation
      {"\xC0\xAF", u"\uFFFD\uFFFD"},         // overlong '/'
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
  };
  for (const Case& c : cases) {
    char16_t field[16];
    utf8ToField(field, 16, c.bytes);
    EXPECT_EQ(std::u16string(field), c.units) << c.bytes;
  }
}

TEST(HostText, RoundTripThroughString128) {
  // Mixes sequences of one, two, three and four bytes.
  const std::string text = "Kick \xE2\x80\x93 \xC3\xA9t\xC3\xA9 \xF0\x9F\xA5\x81";
  vst3::String128 field;
  utf8ToField(field, 128, text);
  EXPECT_EQ(quor::host::toUtf8(field), text);
}

TEST(HostText, UidTextIsTheSameOnEveryPlatform) {
  EXPECT_EQ(quor::host::uidToHex(reinterpret_cast<const char*>(quor::kPluginClassId.bytes)),
            "5175A7C316B04E2D9F3C8A61D2E4B705");
  EXPECT_EQ(quor::host::uidToHex(reinterpret_cast<const char*>(vst3::kIComponentIid.bytes)),
            "E831FF31F2D54301928EBBEE25697802");
}

}  // namespace
