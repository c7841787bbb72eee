// libFuzzer target: arbitrary bytes through the FLAC decoder, once as the
// product decodes them and once with the checksums skipped, so that changed
// bytes reach the subframe and residual decoding behind the CRCs. Any read
// outside the input, any crash or undefined behaviour, any leak, and any
// stored value outside [-1, 1] is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "samples/decoder.h"
#include "samples/flac_decoder.h"

namespace {

void decodeAndCheck(const std::uint8_t* data, std::size_t size, quor::FlacChecks checks) {
  char message[quor::kDecoderMessageBytes];
  quor::Sample* sample = quor::decodeFlacFile(data, size, message, checks);
  if (!sample) return;
  // Integer samples scale into [-1, 1] (32-bit values next to the top round
  // up to 1); anything else is a decoder fault.
  for (std::uint32_t k = 0; k < 2 * sample->frameCount; ++k) {
    const float v = sample->frames[k];
    if (!(v >= -1.0f && v <= 1.0f)) std::abort();
  }
  if (sample->frameCount < quor::kMinSampleFrames || sample->frameCount > quor::kMaxSampleFrames) std::abort();
  quor::freeSample(sample);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  decodeAndCheck(data, size, quor::FlacChecks::kAll);
  decodeAndCheck(data, size, quor::FlacChecks::kSkipChecksums);
  return 0;
}
