// Renders audio through a plug-in's IAudioProcessor offline, block by block,
// with MIDI hits and, optionally, a running transport, as a host would.
// The caller's thread plays both of a host's threads in turn: it sets the
// processor up, then calls process block after block; nothing runs
// concurrently.
#pragma once
#include <cstdint>
#include <vector>

#include "vst3/interfaces.h"

namespace quor::host {

struct Hit {
  std::int64_t sample;  // frame at which the note starts
  int pitch;
  float velocity;
};

struct RenderOptions {
  double sampleRate = 48000.0;
  std::int32_t blockSize = 512;
  bool transportRunning = false;  // send a playing transport from startPpq
  double tempo = 120.0;
  double startPpq = 0.0;
};

// Interleaved stereo frames; false when a process call fails.
bool renderOffline(vst3::IAudioProcessor& processor, std::int64_t frames, const std::vector<Hit>& hits,
                   const RenderOptions& options, std::vector<float>& interleaved);

// setupProcessing, setActive(true), setProcessing(true) at the given rate.
bool startProcessing(vst3::IComponent& component, vst3::IAudioProcessor& processor, double sampleRate,
                     std::int32_t maxBlock);
void stopProcessing(vst3::IComponent& component, vst3::IAudioProcessor& processor);

float peakOf(const std::vector<float>& interleaved);

}  // namespace quor::host
