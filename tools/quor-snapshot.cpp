// quor-snapshot: pictures of the editor, painted by the same paintView as
// the plug-in's window, through the cairo raster canvas into PNG files.
//
//   quor-snapshot DIR
//       DIR/editor-100.png, editor-80.png and editor-125.png: the editor of
//       a fresh instance (default kit, pad 1 selected) at 100 %, 80 % and
//       125 %; DIR/editor-demo.png: the demo groove playing for a few steps,
//       pad 12 selected with its locked step 16, STEP LOCKS mode, at 100 %.
//   quor-snapshot [--demo | --pads] [--zoom PERCENT] FILE.png
//       one of those pictures at any zoom from 60 to 150 %; --pads: pad 6 of
//       three velocity layers in choke group 1, swing 66.7 %.
//   quor-snapshot [--demo] --scale 2 FILE.png
//       the 100 % editor at twice the pixels (2160 x 1520), as a screen of
//       that density shows it: the bundle's 2x snapshot.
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

namespace {

using namespace quor;

struct Scene {
  bool demo = false;
  int percent = 100;
  int pixelScale = 1;  // 2: the 100 % layout drawn at twice the pixels
  bool pads = false;   // a layered pad in a choke group (snapshot_scene.h)
};

bool writeSnapshot(const Scene& scene, const std::string& path, CairoResources& resources) {
  snapshot::Scene editor;
  std::string error;
  if (!editor.open(scene.demo, scene.percent, error, scene.pads)) {
    std::fprintf(stderr, "quor-snapshot: %s\n", error.c_str());
    return false;
  }
  // A denser picture is the same view drawn onto an image whose device scale
  // multiplies every pixel, as a high-density screen shows the window.
  const int pixelWidth = editor.view->width * scene.pixelScale;
  const int pixelHeight = editor.view->height * scene.pixelScale;
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, pixelWidth, pixelHeight);
  cairo_surface_set_device_scale(image, scene.pixelScale, scene.pixelScale);
  bool ok = false;
  {
    CairoCanvas canvas(image, editor.view->width, editor.view->height, &resources);
    if (!canvas.ok()) {
      std::fprintf(stderr, "quor-snapshot: no %d x %d image\n", pixelWidth, pixelHeight);
    } else {
      paintView(*editor.view, canvas);
      ok = canvas.writePng(path.c_str(), &error);
      if (!ok) std::fprintf(stderr, "quor-snapshot: cannot write %s: %s\n", path.c_str(), error.c_str());
    }
  }
  cairo_surface_destroy(image);
  if (!ok) return false;
  std::printf("%s  (%d x %d, %d %%%s%s)\n", path.c_str(), pixelWidth, pixelHeight, scene.percent,
              scene.pixelScale > 1 ? ", 2x pixels" : "", scene.demo ? ", demo groove, pad 12, STEP LOCKS" : (scene.pads ? ", layered pad 6, choke group 1" : ""));
  return true;
}

int usage() {
  std::fprintf(stderr,
               "usage: quor-snapshot DIR\n"
               "       quor-snapshot [--demo | --pads] [--zoom PERCENT] FILE.png   (PERCENT 60 to 150)\n"
               "       quor-snapshot [--demo] --scale 2 FILE.png          (the 100 %% editor at twice the pixels)\n");
  return 2;
}

bool endsWith(const std::string& s, const char* tail) {
  const std::size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

}  // namespace

int main(int argc, char** argv) {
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
      if (factor != "1" && factor != "2") return usage();
      scene.pixelScale = factor == "2" ? 2 : 1;
      single = true;
    } else if (target.empty() && !arg.empty() && arg[0] != '-') {
      target = arg;
    } else {
      return usage();
    }
  }
  if (target.empty() || (scene.pixelScale > 1 && scene.percent != 100)) return usage();
  CairoResources resources;
  std::printf("fonts: %s (small), %s (label, title)\n", resources.family(Font::Small).c_str(),
              resources.family(Font::Label).c_str());
  if (single || endsWith(target, ".png")) return writeSnapshot(scene, target, resources) ? 0 : 1;

  const struct {
    const char* name;
    Scene scene;
  } pictures[] = {
      {"editor-100.png", {false, 100}},
      {"editor-80.png", {false, 80}},
      {"editor-125.png", {false, 125}},
      {"editor-demo.png", {true, 100}},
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
