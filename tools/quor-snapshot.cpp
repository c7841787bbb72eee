// quor-snapshot: pictures of the editor, painted by the same paintView as
// the plug-in's window, through the cairo raster canvas into PNG files.
//
//   quor-snapshot DIR
//       DIR/editor-100.png, editor-80.png and editor-125.png: the editor of
//       a fresh instance (default kit, pad 1 selected) at 100 %, 80 % and
//       125 %; DIR/editor-demo.png: the demo groove playing for a few steps,
//       pad 12 selected with its locked step 16, STEP LOCKS mode, at 100 %;
//       DIR/editor-100-2x.png and editor-demo-2x.png: the fresh instance and
//       the demo at 100 % and a content scale of 2 (2160 x 1520).
//   quor-snapshot [--demo | --pads] [--zoom PERCENT] FILE.png
//       one of those pictures at any zoom from 60 to 150 %; --pads: pad 6 of
//       three velocity layers in choke group 1, swing 66.7 %.
//   quor-snapshot [--demo] --scale 2 FILE.png
//       the 100 % editor at a host's content scale of 2 (2160 x 1520, also
//       1.5), drawn as the window draws it on such a screen: the view takes
//       the factor (setEditorContentScale) and paints its texts and lines
//       at that resolution: the bundle's 2x snapshot.
//
// The scenes are those of snapshot_scene.h.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "ui/linux/cairo_canvas.h"
#include "snapshot_scene.h"
#include "host/tool_main.h"

namespace {

using namespace quor;

struct Scene {
  bool demo = false;
  int percent = 100;
  float contentScale = 1.0f;  // the host's factor, on top of the zoom
  bool pads = false;          // a layered pad in a choke group (snapshot_scene.h)
};

bool writeSnapshot(const Scene& scene, const std::string& path, CairoResources& resources) {
  snapshot::Scene editor;
  std::string error;
  if (!editor.open(scene.demo, scene.percent, error, scene.pads)) {
    std::fprintf(stderr, "quor-snapshot: %s\n", error.c_str());
    return false;
  }
  // A denser screen: the view takes the host's factor as the plug-in's
  // view does, and the canvas draws at its pixel size.
  if (scene.contentScale != 1.0f && !setEditorContentScale(*editor.view, scene.contentScale)) {
    std::fprintf(stderr, "quor-snapshot: content scale %g refused\n", static_cast<double>(scene.contentScale));
    return false;
  }
  const int pixelWidth = editor.view->width;
  const int pixelHeight = editor.view->height;
  bool ok = false;
  {
    CairoCanvas canvas(pixelWidth, pixelHeight, &resources);
    if (!canvas.ok()) {
      std::fprintf(stderr, "quor-snapshot: no %d x %d image\n", pixelWidth, pixelHeight);
    } else {
      paintView(*editor.view, canvas);
      ok = canvas.writePng(path.c_str(), &error);
      if (!ok) std::fprintf(stderr, "quor-snapshot: cannot write %s: %s\n", path.c_str(), error.c_str());
    }
  }
  if (!ok) return false;
  char factor[32] = "";
  if (scene.contentScale != 1.0f) {
    std::snprintf(factor, sizeof factor, ", content scale %g", static_cast<double>(scene.contentScale));
  }
  std::printf("%s  (%d x %d, %d %%%s%s)\n", path.c_str(), pixelWidth, pixelHeight, scene.percent, factor,
              scene.demo ? ", demo groove, pad 12, STEP LOCKS" : (scene.pads ? ", layered pad 6, choke group 1" : ""));
  return true;
}

int usage() {
  std::fprintf(stderr,
               "usage: quor-snapshot DIR\n"
               "       quor-snapshot [--demo | --pads] [--zoom PERCENT] FILE.png   (PERCENT 60 to 150)\n"
               "       quor-snapshot [--demo] --scale 1.5|2 FILE.png      (the 100 %% editor at a content scale)\n");
  return 2;
}

bool endsWith(const std::string& s, const char* tail) {
  const std::size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

}  // namespace

static int toolMain(int argc, char** argv) {
  Scene scene;
  std::string target;
  bool single = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--demo") {
      scene.demo = single = true;
    } else if (arg == "--pads") {
      scene.pads = single = true;
    } else if (arg == "--zoom" && i + 1 < argc) {
      char* end = nullptr;
      const long percent = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || percent < 60 || percent > 150) return usage();
      scene.percent = static_cast<int>(percent);
      single = true;
    } else if (arg == "--scale" && i + 1 < argc) {
      const std::string factor = argv[++i];
      if (factor != "1" && factor != "1.5" && factor != "2") return usage();
      scene.contentScale = factor == "2" ? 2.0f : (factor == "1.5" ? 1.5f : 1.0f);
      single = true;
    } else if (target.empty() && !arg.empty() && arg[0] != '-') {
      target = arg;
    } else {
      return usage();
    }
  }
  if (target.empty() || (scene.contentScale != 1.0f && scene.percent != 100)) return usage();
  CairoResources resources;
  std::printf("fonts: %s (small), %s (label, title)\n", resources.family(Font::Small).c_str(),
              resources.family(Font::Label).c_str());
  if (single || endsWith(target, ".png")) return writeSnapshot(scene, target, resources) ? 0 : 1;

  const struct {
    const char* name;
    Scene scene;
  } pictures[] = {
      {"editor-100.png", {false, 100, 1.0f}},
      {"editor-80.png", {false, 80, 1.0f}},
      {"editor-125.png", {false, 125, 1.0f}},
      {"editor-demo.png", {true, 100, 1.0f}},
      {"editor-100-2x.png", {false, 100, 2.0f}},
      {"editor-demo-2x.png", {true, 100, 2.0f}},
      {"editor-pads-100.png", {false, 100, 1.0f, true}},
      {"editor-pads-150.png", {false, 150, 1.0f, true}},
  };
  std::error_code made;
  std::filesystem::create_directories(target, made);
  if (made) {
    std::fprintf(stderr, "quor-snapshot: cannot make %s: %s\n", target.c_str(), made.message().c_str());
    return 1;
  }
  bool ok = true;
  for (const auto& picture : pictures) ok = writeSnapshot(picture.scene, target + "/" + picture.name, resources) && ok;
  return ok ? 0 : 1;
}

QUOR_TOOL_MAIN("quor-snapshot", toolMain)
