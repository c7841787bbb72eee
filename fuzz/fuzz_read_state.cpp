// readState over arbitrary bytes. Whatever it accepts must write back into a
// stream that reads again and writes back identically.
#include <cstdint>
#include <cstdlib>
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
