// Stand-in until the decoder lands.
#include "samples/decoder.h"

#include <cstdio>

namespace quor {

Sample* decodeAudioFile(const std::uint8_t*, std::size_t, char* message) {
  std::snprintf(message, kDecoderMessageBytes, "%s",
                "Unsupported file. Use PCM WAV or AIFF (mono/stereo, 8-32 bit or float).");
  return nullptr;
}

}  // namespace quor
