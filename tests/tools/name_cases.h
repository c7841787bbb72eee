// Names a user gives the tools (accents, CJK, characters outside the Basic
// Multilingual Plane, spaces, a 255-byte file name, a long path) and one
// check that runs quor-kit and quor-render with each of them: on Linux from
// test_tools, on Windows (under wine) from test_tools_win32, where every
// name travels through the UTF-16 command line.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/audio_files.h"

namespace quor::testing {

struct NameCase {
  const char* what;
  std::string folder;  // under the scratch folder; '/' separates levels
  std::string stem;    // of the sample, the kit, the render and the pad folder
};

inline std::vector<NameCase> nameCases() {
  return {
      {"accents", "Müller", "kit ä é ñ ø"},
      {"CJK", "ドラム", "太鼓 キット"},
      {"outside the BMP", "\xF0\x9F\xA5\x81 drums", "kit \xF0\x9F\x8E\x9B"},
      {"spaces and punctuation", "my kits (2)", "a kit, with spaces + more"},
      // The kit's name is 255 bytes, the longest a Linux file system takes.
      {"a 255-byte name", "long", std::string(247, 'n')},
      {"a long path", std::string(110, 'd') + "/" + std::string(110, 'e'), "kit"},
  };
}

inline std::filesystem::path pathFromUtf8(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string utf8Of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// The path as the test's own file calls take it: on Windows a long path
// needs the "\\?\" form there (the tools take it as given).
inline std::filesystem::path forTest(const std::filesystem::path& path) {
#if defined(_WIN32)
  if (path.is_absolute() && path.native().rfind(L"\\\\?\\", 0) != 0) {
    std::filesystem::path preferred = path;
    preferred.make_preferred();
    return std::filesystem::path(L"\\\\?\\" + preferred.native());
  }
#endif
  return path;
}

// No temporary file of an output is left in `folder` (false when it cannot be listed).
inline bool noTemporaries(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::directory_iterator entries(forTest(folder), error);
  if (error) return false;
  for (const auto& entry : entries) {
    const std::string name = utf8Of(entry.path().filename());
    if (name.find("quor-save-") != std::string::npos) return false;
  }
  return true;
}

// `run(arguments)` runs the tool arguments[0] ("quor-kit", "quor-render")
// with UTF-8 arguments and returns {status, output}.
template <typename Run>
void checkToolsWithNames(const std::filesystem::path& dir, const std::string& module, Run run) {
  namespace fs = std::filesystem;
  for (const NameCase& c : nameCases()) {
    SCOPED_TRACE(c.what);
    const fs::path folder = dir / pathFromUtf8(c.folder);
    fs::create_directories(forTest(folder));
    const fs::path sample = folder / pathFromUtf8(c.stem + ".wav");
    const fs::path kit = folder / pathFromUtf8(c.stem + ".quorkit");
    const fs::path pads = folder / pathFromUtf8(c.stem);
    {
      std::vector<float> burst(200, 0.5f);
      burst.resize(400, 0.0f);
      const std::vector<std::uint8_t> wav = quor::audiofiles::makeWavFloat(1, 48000, burst);
      std::ofstream out(forTest(sample), std::ios::binary);
      out.write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
    }
    ASSERT_TRUE(fs::exists(forTest(sample)));

    const auto made = run({"quor-kit", "new", utf8Of(kit), "--empty", "--pad", "3", utf8Of(sample)});
    EXPECT_EQ(made.status, 0) << made.output;
    EXPECT_NE(made.output.find("wrote " + utf8Of(kit) + ":"), std::string::npos) << made.output;

    const auto info = run({"quor-kit", "info", utf8Of(kit)});
    EXPECT_EQ(info.status, 0) << info.output;
    EXPECT_NE(info.output.find("kit " + utf8Of(kit) + ":"), std::string::npos) << info.output;

    // The render replaces the sample file: one bar at 120 BPM, 16-bit.
    const auto render = run({"quor-render", "-q", "-m", module, "-k", utf8Of(kit), "--bars", "1", "-b", "16", "-o",
                             utf8Of(sample)});
    EXPECT_EQ(render.status, 0) << render.output;
    EXPECT_NE(render.output.find("wrote " + utf8Of(sample) + ":"), std::string::npos) << render.output;
    std::error_code error;
    EXPECT_EQ(fs::file_size(forTest(sample), error), 58u + 96000u * 4u);

    const auto extract = run({"quor-kit", "extract", utf8Of(kit), utf8Of(pads)});
    EXPECT_EQ(extract.status, 0) << extract.output;
    // The pad's file is named after the sample (cut to the length a pad's
    // name keeps), as the tool reports it.
    const std::string reported = "pad  3 -> ";
    const std::size_t at = extract.output.find(reported);
    ASSERT_NE(at, std::string::npos) << extract.output;
    const std::size_t end = extract.output.find(" (400 frames, 48000 Hz)", at);
    ASSERT_NE(end, std::string::npos) << extract.output;
    const std::string padName = extract.output.substr(at + reported.size(), end - at - reported.size());
    EXPECT_EQ(padName.rfind(utf8Of(pads), 0), 0u) << padName;
    EXPECT_NE(padName.find("03-" + c.stem.substr(0, 8)), std::string::npos) << padName;
    const fs::path pad = pathFromUtf8(padName);
    EXPECT_EQ(fs::file_size(forTest(pad), error), 58u + 400u * 8u) << padName;
    const auto again = run({"quor-kit", "extract", utf8Of(kit), utf8Of(pads)});
    EXPECT_EQ(again.status, 1) << again.output;
    EXPECT_NE(again.output.find(padName + " exists"), std::string::npos) << again.output;
    const auto forced = run({"quor-kit", "extract", utf8Of(kit), utf8Of(pads), "--force"});
    EXPECT_EQ(forced.status, 0) << forced.output;

    // A refusal names the path as it was given.
    const fs::path missing = folder / pathFromUtf8("missing.quorkit");
    const auto refused = run({"quor-kit", "info", utf8Of(missing)});
    EXPECT_EQ(refused.status, 1) << refused.output;
    EXPECT_NE(refused.output.find("cannot open " + utf8Of(missing) + ": No such file or directory"), std::string::npos)
        << refused.output;

    EXPECT_TRUE(noTemporaries(folder));
    EXPECT_TRUE(noTemporaries(pads));
  }
}

}  // namespace quor::testing
