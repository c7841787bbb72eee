// quor-demo-midi: writes the demo's MIDI file (tools/demo_midi.h).
//
//   quor-demo-midi OUT.mid
#include <cstdio>
#include <string>
#include <vector>

#include "demo_midi.h"
#include "host/tool_files.h"
#include "host/tool_main.h"

// Builds the demo MIDI file in memory and writes it through an OutputFile in the order begin,
// write, commit; the first of these to fail ends the run with its message. Exit codes are 0 for
// success, 1 for a failed write and 2 for wrong usage.
static int toolMain(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quor-demo-midi OUT.mid\n");
    return 2;
  }
  const std::vector<std::uint8_t> bytes = quor::tools::demoMidiFile();
  quor::host::OutputFile out;
  std::string error;
  if (!out.begin(argv[1], quor::host::OutputFile::Replace::kAllowed, error) ||
      !out.write(bytes.data(), bytes.size(), error) || !out.commit(error)) {
    std::fprintf(stderr, "quor-demo-midi: %s\n", error.c_str());
    return 1;
  }
  std::printf("wrote %s: %zu bytes, 8 bars, 120 then 132 BPM\n", argv[1], bytes.size());
  return 0;
}

QUOR_TOOL_MAIN("quor-demo-midi", toolMain)
