// quor-render's stems: every pad on its own output, as a host that activates
// all of the plug-in's output buses and sets every pad's "Output" to "Own"
// renders it. The main output (the master bus: the reverb returns and
// anything not routed) goes to DIR/main.wav through the program's own
// writer; each pad's bus goes to DIR/NN-name.wav, written only for the pads
// that sounded.
//
// Used on the program's one thread, in this order: open (before the main
// file), readPadNames, prepare (before processing starts), attach, then
// write after every process call, and finish after the main file is done.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "host/process_objects.h"
#include "host/wav_writer.h"
#include "kit/byte_stream.h"
#include "kit/state_stream.h"
#include "sample_file_name.h"
#include "params/params.h"
#include "vst3/interfaces.h"

namespace quor::tools {

class StemOutputs {
 public:
  StemOutputs() = default;
  StemOutputs(const StemOutputs&) = delete;
  StemOutputs& operator=(const StemOutputs&) = delete;
  // A render that ends before finish leaves no partial file behind.
  ~StemOutputs() {
    if (!finished_) abandon();
  }

  // Makes DIR (and its parents) and opens a partial file per pad beside the
  // final names; false with `error` when it cannot.
  bool open(const std::string& dir, host::WavEncoding encoding, std::uint32_t rate, std::uint64_t frames,
            std::string& error) {
    dir_ = dir;
    std::error_code made;
    std::filesystem::create_directories(std::filesystem::u8path(dir), made);
    if (made || !std::filesystem::is_directory(std::filesystem::u8path(dir))) {
      error = "cannot make the folder " + dir;
      return false;
    }
    for (int p = 0; p < kNumPads; ++p) {
      char part[32];
      std::snprintf(part, sizeof part, "/.pad-%02d.wav.part", p + 1);
      parts_[p] = dir + part;
      if (!writers_[p].open(parts_[p], encoding, rate, frames)) {
        error = "cannot write " + parts_[p] + ": " + writers_[p].errorText();
        abandon();
        return false;
      }
    }
    return true;
  }

  // The pads' sample names as the plug-in's state holds them (empty pads: "pad").
  bool readPadNames(const std::vector<std::uint8_t>& state) {
    struct Reader final : ByteStream {
      const std::vector<std::uint8_t>* bytes;
      std::size_t at = 0;
      std::int32_t read(void* data, std::int32_t count) override {
        const std::size_t left = bytes->size() - at;
        const std::size_t n = left < static_cast<std::size_t>(count) ? left : static_cast<std::size_t>(count);
        if (n) std::memcpy(data, bytes->data() + at, n);
        at += n;
        return static_cast<std::int32_t>(n);
      }
      std::int32_t write(const void*, std::int32_t) override { return -1; }
    } reader;
    reader.bytes = &state;
    EnginePtr scratch = newEngine();
    if (!readState(*scratch, &reader)) return false;
    for (int p = 0; p < kNumPads; ++p) {
      const Sample* sample = scratch->sampleSlots[p].load();
      names_[p] = sample ? sample->name : "";
    }
    return true;
  }

  // Asks for stereo on all 17 outputs and activates every pad's bus; the
  // component is not active yet.
  bool prepare(vst3::IComponent& component, vst3::IAudioProcessor& processor, std::string& error) {
    vst3::SpeakerArrangement arrangements[kNumPads + 1];
    for (auto& a : arrangements) a = vst3::kStereo;
    if (processor.setBusArrangements(nullptr, 0, arrangements, kNumPads + 1) != vst3::kResultTrue ||
        component.getBusCount(vst3::kAudio, vst3::kOutput) != kNumPads + 1) {
      error = "the module offers no output per pad";
      return false;
    }
    for (int b = 1; b <= kNumPads; ++b) {
      if (component.activateBus(vst3::kAudio, vst3::kOutput, b, 1) != vst3::kResultOk) {
        error = "the module refused to activate output " + std::to_string(b);
        return false;
      }
    }
    return true;
  }

  // Points `data` at the main bus and the pads' own buffers, and sets every
  // pad's "Output" to "Own" in the first block's changes, as a host would.
  void attach(vst3::ProcessData& data, const vst3::AudioBusBuffers& main, std::int32_t maxBlock,
              host::ParameterChanges& changes) {
    block_ = std::make_unique<host::MultiBusBlock>(maxBlock, kNumPads + 1);
    block_->bus(0) = main;
    data.numOutputs = kNumPads + 1;
    data.outputs = &block_->bus(0);
    for (int p = 0; p < kNumPads; ++p) changes.add(padOutputParamId(p), 1.0);
  }

  bool write(std::int32_t length, std::string& error) {
    for (int p = 0; p < kNumPads; ++p) {
      const float* left = block_->channel(p + 1, 0);
      const float* right = block_->channel(p + 1, 1);
      for (std::int32_t i = 0; i < length; ++i) {
        peaks_[p] = std::fmax(peaks_[p], std::fmax(std::fabs(left[i]), std::fabs(right[i])));
      }
      if (!writers_[p].write(left, right, static_cast<std::size_t>(length))) {
        error = "cannot write " + parts_[p] + ": " + writers_[p].errorText();
        return false;
      }
    }
    return true;
  }

  // Finishes the stems of the pads that sounded under their names and
  // removes the others; prints a line per stem.
  bool finish(std::string& error) {
    int written = 0;
    for (int p = 0; p < kNumPads; ++p) {
      std::error_code ignored;
      if (!(peaks_[p] > 0.0f)) {
        writers_[p].abandon();
        std::filesystem::remove(std::filesystem::u8path(parts_[p]), ignored);
        continue;
      }
      const std::string file = dir_ + "/" + sampleFileName(p, -1, names_[p].c_str());
      std::error_code renamed;
      if (!writers_[p].finish()) {
        error = "cannot write " + file + ": " + writers_[p].errorText();
        abandon();
        return false;
      }
      std::filesystem::rename(std::filesystem::u8path(parts_[p]), std::filesystem::u8path(file), renamed);
      if (renamed) {
        error = "cannot write " + file;
        abandon();
        return false;
      }
      char peak[32];
      std::snprintf(peak, sizeof peak, "%.2f dBFS", 20.0 * std::log10(static_cast<double>(peaks_[p])));
      std::printf("stem  %s: peak %s\n", file.c_str(), peak);
      ++written;
    }
    std::printf("stems %d of 16 pads sounded (the others wrote no file)\n", written);
    finished_ = true;
    sounded_ = written;
    return true;
  }

  // How many pads sounded (after finish).
  int sounded() const { return sounded_; }

  // Removes every partial file (a failed render).
  void abandon() {
    for (int p = 0; p < kNumPads; ++p) {
      writers_[p].abandon();
      std::error_code ignored;
      if (!parts_[p].empty()) std::filesystem::remove(std::filesystem::u8path(parts_[p]), ignored);
    }
  }

 private:
  std::string dir_;
  std::string parts_[kNumPads];
  std::string names_[kNumPads];
  host::WavFileWriter writers_[kNumPads];
  float peaks_[kNumPads] = {};
  bool finished_ = false;
  int sounded_ = 0;
  std::unique_ptr<host::MultiBusBlock> block_;
};

}  // namespace quor::tools
