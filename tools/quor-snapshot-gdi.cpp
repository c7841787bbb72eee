// quor-snapshot-gdi: the editor painted by GDI, as the plug-in's Windows
// window paints it, into a PNG file (Windows only; run under wine on Linux).
// The scenes are those of quor-snapshot (snapshot_scene.h), so the two
// pictures of one scene can be laid side by side.
//
//   quor-snapshot-gdi [--demo] [--zoom PERCENT] FILE.png
//       the editor of a fresh instance (default kit, pad 1 selected), or with
//       --demo the demo groove playing for a few steps, pad 12 selected with
//       its locked step 16 and STEP LOCKS mode; at 100 % or PERCENT (60 to 150).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ui/win32/editor_window.h"
#include "ui/win32/gdi_bitmap.h"
#include "snapshot_scene.h"
#include "support/png_file.h"
#include "host/tool_main.h"

namespace {

using namespace quor;

int usage() {
  std::fprintf(stderr, "usage: quor-snapshot-gdi [--demo] [--zoom PERCENT] FILE.png   (PERCENT 60 to 150)\n");
  return 2;
}

}  // namespace

static int toolMain(int argc, char** argv) {
  bool demo = false;
  int percent = 100;
  std::string target;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--demo") {
      demo = true;
    } else if (arg == "--zoom" && i + 1 < argc) {
      char* end = nullptr;
      const long value = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || value < 60 || value > 150) return usage();
      percent = static_cast<int>(value);
    } else if (target.empty() && !arg.empty() && arg[0] != '-') {
      target = arg;
    } else {
      return usage();
    }
  }
  if (target.empty()) return usage();

  snapshot::Scene editor;
  std::string error;
  if (!editor.open(demo, percent, error)) {
    std::fprintf(stderr, "quor-snapshot-gdi: %s\n", error.c_str());
    return 1;
  }
  GdiBitmap bitmap(editor.view->width, editor.view->height);
  if (!bitmap.valid()) {
    std::fprintf(stderr, "quor-snapshot-gdi: no memory bitmap\n");
    return 1;
  }
  EditorFonts fonts = createEditorFonts();
  paintEditor(*editor.view, bitmap.dc(), fonts);
  deleteEditorFonts(fonts);
  const std::vector<std::uint8_t> rgb = bitmap.rgb();
  if (!png::writeRgb(target, rgb.data(), bitmap.width(), bitmap.height())) {
    std::fprintf(stderr, "quor-snapshot-gdi: cannot write %s\n", target.c_str());
    return 1;
  }
  std::printf("%s  (%d x %d, %d %%, GDI%s)\n", target.c_str(), bitmap.width(), bitmap.height(), percent,
              demo ? ", demo groove, pad 12, STEP LOCKS" : "");
  return 0;
}

QUOR_TOOL_MAIN("quor-snapshot-gdi", toolMain)
