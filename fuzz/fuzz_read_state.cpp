// readState over arbitrary bytes. Whatever it accepts must write back into a
// stream that reads again and writes back identically.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "direct/memory_byte_stream.h"
#include "kit/state_stream.h"

namespace {

std::vector<std::uint8_t> written(quor::Engine& engine) {
  quor::direct::MemoryByteStream stream;
  if (!quor::writeState(engine, &stream)) std::abort();
  return stream.bytes();
}

}  // namespace

// A state is 116.5 kB before its first pad record; libFuzzer would take the
// largest seed's size as its input limit and so never grow a pad's audio.
// Unless the command line says otherwise, inputs may reach 1 MiB.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  for (int i = 1; i < *argc; ++i) {
    if (std::strncmp((*argv)[i], "-max_len=", 9) == 0) return 0;
  }
  static std::vector<char*> arguments;
  static char maxLen[] = "-max_len=1048576";
  arguments.assign(*argv, *argv + *argc);
  arguments.insert(arguments.begin() + 1, maxLen);
  arguments.push_back(nullptr);
  *argc += 1;
  *argv = arguments.data();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quor::direct::MemoryByteStream input(std::vector<std::uint8_t>(data, data + size));
  const quor::EnginePtr engine = quor::newEngine();
  if (quor::readState(*engine, &input)) {
    const std::vector<std::uint8_t> first = written(*engine);
    const quor::EnginePtr again = quor::newEngine();
    quor::direct::MemoryByteStream replay(first);
    if (!quor::readState(*again, &replay)) std::abort();
    if (written(*again) != first) std::abort();
  }
  return 0;
}
