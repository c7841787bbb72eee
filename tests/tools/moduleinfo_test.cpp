// The bundle's moduleinfo.json is JSON and says what the module's factory says.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/plugin_session.h"
#include "host/text.h"
#include "tools_fixture.h"
#include "vst3/interfaces.h"

namespace {

// A small strict JSON reader: objects, arrays, strings (with escapes),
// numbers, true, false, null. Enough to check a file we must publish.
struct Json {
  // The parser sets kind and fills only the field that belongs to it; the other fields keep their
  // defaults.
  enum Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = kNull;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<Json> items;
  std::map<std::string, Json> members;

  const Json& operator[](const std::string& key) const {
    // An absent key yields a shared null value, so chained lookups such as json["Factory
    // Info"]["Vendor"] need no checks in between. Its text is empty and its number is 0, and the
    // comparisons then run against those.
    static const Json missing;
    auto it = members.find(key);
    return it == members.end() ? missing : it->second;
  }
};

// A recursive-descent reader with one cursor, pos_, that moves forward through the text. Each step
// returns false at the first error, and the callers pass that straight up without going back. The
// text is held by reference and must outlive the parser, and one object serves for one parse
// because the cursor is not reset.
class JsonParser {
 public:
  explicit JsonParser(const std::string& s) : s_(s) {}
  bool parse(Json& out) {
    if (!value(out)) return false;
    blanks();
    // Anything but white space after the top-level value makes the whole text invalid.
    return pos_ == s_.size();
  }

 private:
  void blanks() {
    while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) ++pos_;
  }
  // Moves the cursor only on a full match, so value can try one word after another from the same
  // position.
  bool literal(const char* word) {
    const std::size_t n = std::strlen(word);
    if (s_.compare(pos_, n, word) != 0) return false;
    pos_ += n;
    return true;
  }
  // Expects the cursor on the opening quote and leaves it just past the closing one. Running out
  // of text before that quote is a failure.
  bool string(std::string& out) {
    if (s_[pos_] != '"') return false;
    for (++pos_; pos_ < s_.size(); ++pos_) {
      const char c = s_[pos_];
      if (c == '"') {
        ++pos_;
        return true;
      }
      // JSON forbids raw control characters inside strings; they have to be escaped.
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (++pos_ >= s_.size()) return false;
      const char e = s_[pos_];
      if (e == 'u') {
        if (pos_ + 4 >= s_.size()) return false;
        out += static_cast<char>(std::stoi(s_.substr(pos_ + 1, 4), nullptr, 16));
        // Skips the four hex digits; the loop's own increment then steps over the last of them.
        pos_ += 4;
      } else if (std::strchr("\"\\/", e)) {
        out += e;
      } else if (e == 'n') {
        out += '\n';
      } else if (e == 't') {
        out += '\t';
      } else {
        return false;
      }
    }
    return false;
  }
  bool value(Json& out) {
    blanks();
    if (pos_ >= s_.size()) return false;
    const char c = s_[pos_];
    if (c == '{') {
      out.kind = Json::kObject;
      ++pos_;
      blanks();
      // At the end of the text s_[pos_] reads the string's terminating zero, which matches no
      // bracket or comma, so cut-off input ends in false.
      if (s_[pos_] == '}') return ++pos_, true;
      for (;;) {
        blanks();
        std::string key;
        if (!string(key)) return false;
        blanks();
        if (s_[pos_++] != ':') return false;
        // Refuses a repeated key. The count has to come first, because members[key] inserts the
        // key.
        if (out.members.count(key) || !value(out.members[key])) return false;
        blanks();
        if (s_[pos_] == ',') {
          ++pos_;
          // The next round requires a quoted key, so a comma directly before the closing brace is
          // an error.
          continue;
        }
        return s_[pos_++] == '}';
      }
    }
    if (c == '[') {
      out.kind = Json::kArray;
      ++pos_;
      blanks();
      if (s_[pos_] == ']') return ++pos_, true;
      for (;;) {
        // The element is added first and parsed in place, so nested values need no copying.
        out.items.emplace_back();
        if (!value(out.items.back())) return false;
        blanks();
        if (s_[pos_] == ',') {
          ++pos_;
          continue;
        }
        return s_[pos_++] == ']';
      }
    }
    if (c == '"') {
      out.kind = Json::kString;
      return string(out.text);
    }
    if (literal("true")) return out.kind = Json::kBool, out.boolean = true, true;
    // boolean is left alone because it already starts as false; null likewise keeps the default
    // kind.
    if (literal("false")) return out.kind = Json::kBool, true;
    if (literal("null")) return true;
    char* end = nullptr;
    out.number = std::strtod(s_.c_str() + pos_, &end);
    // strtod leaves end at the start when it finds no number, which also catches any unknown word.
    if (end == s_.c_str() + pos_) return false;
    out.kind = Json::kNumber;
    pos_ = static_cast<std::size_t>(end - s_.c_str());
    return true;
  }

  const std::string& s_;
  std::size_t pos_ = 0;
};

TEST(ModuleInfo, BundleDescriptionMatchesTheFactory) {
  const std::vector<std::uint8_t> bytes =
      quor::testing::readBytes(std::string(QUOR_BUNDLE_PATH) + "/Contents/Resources/moduleinfo.json");
  ASSERT_FALSE(bytes.empty());
  const std::string text(bytes.begin(), bytes.end());
  Json json;
  ASSERT_TRUE(JsonParser(text).parse(json)) << text;

  quor::host::PluginSession session;
  ASSERT_TRUE(session.open(QUOR_MODULE_PATH)) << session.error();
  vst3::PFactoryInfo factory{};
  ASSERT_EQ(session.factory()->getFactoryInfo(&factory), vst3::kResultOk);
  using quor::host::fieldText;
  EXPECT_EQ(json["Name"].text, "QuorSampler16");
  EXPECT_EQ(json["Factory Info"]["Vendor"].text, fieldText(factory.vendor, sizeof factory.vendor));
  EXPECT_EQ(json["Factory Info"]["URL"].text, fieldText(factory.url, sizeof factory.url));
  EXPECT_EQ(json["Factory Info"]["E-Mail"].text, fieldText(factory.email, sizeof factory.email));
  // The factory keeps this setting as bit 16 of flags, while the JSON has a boolean.
  EXPECT_EQ(json["Factory Info"]["Flags"]["Unicode"].boolean, (factory.flags & 16) != 0);
  // These two are checked only for being present as booleans; a missing key would come back as
  // kNull.
  EXPECT_EQ(json["Factory Info"]["Flags"]["Classes Discardable"].kind, Json::kBool);
  EXPECT_EQ(json["Factory Info"]["Flags"]["Component Non Discardable"].kind, Json::kBool);

  const Json& classes = json["Classes"];
  // With equal counts, entry i of the JSON can be held against class i of the factory, so the
  // order in the file matters too.
  ASSERT_EQ(classes.items.size(), static_cast<std::size_t>(session.factory()->countClasses()));
  for (std::size_t i = 0; i < classes.items.size(); ++i) {
    vst3::PClassInfo2 info{};
    ASSERT_EQ(session.factory2()->getClassInfo2(static_cast<vst3::int32>(i), &info), vst3::kResultOk);
    const Json& c = classes.items[i];
    EXPECT_EQ(c["CID"].text, quor::host::classIdText(info.cid));
    EXPECT_EQ(c["Category"].text, fieldText(info.category, sizeof info.category));
    EXPECT_EQ(c["Name"].text, fieldText(info.name, sizeof info.name));
    EXPECT_EQ(c["Vendor"].text, fieldText(info.vendor, sizeof info.vendor));
    EXPECT_EQ(c["Version"].text, fieldText(info.version, sizeof info.version));
    EXPECT_EQ(c["SDKVersion"].text, fieldText(info.sdkVersion, sizeof info.sdkVersion));
    EXPECT_EQ(c["Class Flags"].number, static_cast<double>(info.classFlags));
    EXPECT_EQ(c["Cardinality"].number, static_cast<double>(info.cardinality));
    std::string joined;
    // The JSON lists sub-categories as an array, the factory as one string with bars: "A" and "B"
    // become "A|B". Order therefore counts here as well.
    for (const Json& part : c["Sub Categories"].items) joined += (joined.empty() ? "" : "|") + part.text;
    EXPECT_EQ(joined, fieldText(info.subCategories, sizeof info.subCategories));
    // Every listed snapshot is in the bundle.
    for (const Json& shot : c["Snapshots"].items) {
      EXPECT_TRUE(std::filesystem::exists(std::string(QUOR_BUNDLE_PATH) + "/Contents/Resources/" + shot["Path"].text))
          << shot["Path"].text;
      // A missing scale factor reads as 0 and fails here.
      EXPECT_GT(shot["Scale Factor"].number, 0.0);
    }
    // The top-level version has no field of its own in the factory info, so it is tied to that of
    // the first class.
    if (i == 0) {
      EXPECT_EQ(json["Version"].text, c["Version"].text);
    }
  }
}

}  // namespace
