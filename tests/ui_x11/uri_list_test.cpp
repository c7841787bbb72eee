// text/uri-list as file managers send it, down to the paths that get loaded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/linux/uri_list.h"

namespace {

using quor::x11::fileUriToPath;
using quor::x11::parseUriList;
using quor::x11::percentDecode;

// Pins down how dragged text/uri-list data becomes local paths, from single URIs through whole
// lists to the percent decoding beneath. An entry that is not a usable local file gives an empty
// path, and a list leaves it out without losing its neighbours.
TEST(UriList, FileUrisToPaths) {
  struct Case {
    const char* uri;
    const char* path;  // "" = not a local file
  } cases[] = {
      {"file:///home/ann/kick.wav", "/home/ann/kick.wav"},
      {"file://localhost/home/ann/kick.wav", "/home/ann/kick.wav"},
      {"FILE://LocalHost/tmp/a.wav", "/tmp/a.wav"},
      {"file:/tmp/no-authority.wav", "/tmp/no-authority.wav"},
      {"file:///tmp/with%20space.wav", "/tmp/with space.wav"},
      {"file:///tmp/%C3%BCber%2Fslash.wav", "/tmp/\xC3\xBC" "ber/slash.wav"},
      {"file:///tmp/percent%25.wav", "/tmp/percent%.wav"},
      {"file:///tmp/query.wav?x=1", "/tmp/query.wav"},
      {"file:///tmp/frag.wav#top", "/tmp/frag.wav"},
      {"file://thisbox/tmp/named-host.wav", "/tmp/named-host.wav"},
      {"file://elsewhere/tmp/remote.wav", ""},
      {"http://example.com/a.wav", ""},
      {"smb://server/share/a.wav", ""},
      {"file://", ""},
      {"file:relative.wav", ""},
      {"file:///tmp/bad%2.wav", ""},
      {"file:///tmp/bad%zz.wav", ""},
      {"file:///tmp/trailing%", ""},
      {"file:///tmp/nul%00byte.wav", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(fileUriToPath(c.uri, "thisbox"), c.path) << c.uri;
}

TEST(UriList, ListWithCommentsBlankLinesAndLineEnds) {
  const std::string list =
      "# dragged from the file manager\r\n"
      "file:///tmp/one.wav\r\n"
      "\r\n"
      "  file:///tmp/two%20b.aif  \n"
      "http://example.com/skipped.wav\r\n"
      "file:///tmp/three.wav";  // the last line need not end
  EXPECT_EQ(parseUriList(list), (std::vector<std::string>{"/tmp/one.wav", "/tmp/two b.aif", "/tmp/three.wav"}));
  // The text has 19 bytes with its line end; 21 takes in the written NUL and the literal's own
  // terminator, and neither may end up in a path.
  EXPECT_EQ(parseUriList(std::string("file:///tmp/x.wav\r\n\0", 21)), std::vector<std::string>{"/tmp/x.wav"});
  EXPECT_TRUE(parseUriList("").empty());
  EXPECT_TRUE(parseUriList("# only a comment\r\n").empty());
}

TEST(UriList, PercentDecodeKeepsOtherBytes) {
  std::string out;
  // %41 is A and %62 is b; the plus sign stays, since it means a blank only in form data.
  ASSERT_TRUE(percentDecode("a%41%62c+d", out));
  EXPECT_EQ(out, "aAbc+d");
  EXPECT_FALSE(percentDecode("%4", out));
}

}  // namespace
