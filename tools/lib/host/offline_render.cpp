/*
 * Drives a processor over a span of frames and gathers its output as left, right pairs.
 * startProcessing has to succeed before renderOffline, which itself only calls process, and
 * stopProcessing undoes it in reverse order. The rate and maximum block given to startProcessing
 * must fit the sampleRate and blockSize in the options.
 */
#include "host/offline_render.h"

#include <algorithm>
#include <cmath>

#include "host/process_objects.h"

namespace quor::host {

using namespace vst3;

bool renderOffline(IAudioProcessor& processor, std::int64_t frames, const std::vector<Hit>& hits,
                   const RenderOptions& options, std::vector<float>& interleaved) {
  interleaved.assign(static_cast<std::size_t>(2 * frames), 0.0f);
  // At 120 BPM and 48000 Hz this is 120 / 2880000, so 24000 frames make one quarter note.
  const double quartersPerSample = options.tempo / (60.0 * options.sampleRate);
  EventList events;
  for (std::int64_t start = 0; start < frames; start += options.blockSize) {
    // The last block takes what remains: 1000 frames in blocks of 512 give 512 and 488.
    const auto length = static_cast<std::int32_t>(std::min<std::int64_t>(options.blockSize, frames - start));
    StereoBlock block(length);
    events.clear();
    for (const Hit& hit : hits) {
      // The range is half open, so a hit on a block edge is sent once: frame 512 goes to the
      // second block of 512 at offset 0. Within a block, events keep the order of hits.
      if (hit.sample >= start && hit.sample < start + length) {
        events.noteOn(static_cast<std::int32_t>(hit.sample - start), hit.pitch, hit.velocity);
      }
    }
    ProcessContext context{};
    context.sampleRate = options.sampleRate;
    context.projectTimeSamples = start;
    context.tempo = options.tempo;
    context.projectTimeMusic = options.startPpq + static_cast<double>(start) * quartersPerSample;
    context.timeSigNumerator = 4;
    context.timeSigDenominator = 4;
    context.state = kTempoValid | kTimeSigValid | kProjectTimeMusicValid | (options.transportRunning ? kPlaying : 0);
    block.data().inputEvents = &events;
    block.data().processContext = &context;
    // On failure the earlier blocks stay in the output and the rest remains zero.
    if (processor.process(block.data()) != kResultOk) return false;
    for (std::int32_t i = 0; i < length; ++i) {
      interleaved[static_cast<std::size_t>(2 * (start + i))] = block.left(i);
      interleaved[static_cast<std::size_t>(2 * (start + i) + 1)] = block.right(i);
    }
  }
  return true;
}

bool startProcessing(IComponent& component, IAudioProcessor& processor, double sampleRate, std::int32_t maxBlock) {
  ProcessSetup setup{kOffline, kSample32, maxBlock, sampleRate};
  return processor.setupProcessing(setup) == kResultOk && component.setActive(1) == kResultOk &&
         processor.setProcessing(1) == kResultOk;
}

void stopProcessing(IComponent& component, IAudioProcessor& processor) {
  processor.setProcessing(0);
  component.setActive(0);
}

float peakOf(const std::vector<float>& interleaved) {
  float peak = 0.0f;
  for (float v : interleaved) peak = std::max(peak, std::fabs(v));
  return peak;
}

}  // namespace quor::host
