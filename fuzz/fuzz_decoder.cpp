// libFuzzer target: arbitrary bytes through the audio file decoder. Any read
// outside the input, any crash, and any leak of a decoded sample is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "samples/decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  char message[quor::kDecoderMessageBytes];
  quor::Sample* sample = quor::decodeAudioFile(data, size, message);
  if (sample) {
    // Every stored value went through the clamp; a value outside it is a decoder fault.
    for (std::uint32_t k = 0; k < 2 * sample->frameCount; ++k) {
      const float v = sample->frames[k];
      if (!(v >= -8.0f && v <= 8.0f)) std::abort();
    }
    quor::freeSample(sample);
  }
  return 0;
}
