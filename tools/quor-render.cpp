// quor-render: renders Quor Sampler 16 offline into a WAV or AIFF file (or a
// WAV stream on standard output), through the module file as a DAW drives it
// (factory, initialize, component handler, setupProcessing, setActive,
// setProcessing, process with a running transport, teardown), optionally
// after restoring a .quorkit kit.
#include <algorithm>
#include <chrono>
#include <cctype>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#if defined(_WIN32)
#include <io.h>
// The Windows C runtime spells these two with a leading underscore. Progress uses them to tell a
// terminal from a redirected standard error.
#define QUOR_ISATTY _isatty
#define QUOR_FILENO _fileno
#else
#include <unistd.h>
#define QUOR_ISATTY isatty
#define QUOR_FILENO fileno
#endif

#include "host/file_read_stream.h"
#include "file_bytes.h"
#include "host/midi_file.h"
#include "host/aiff_writer.h"
#include "host/plugin_session.h"
#include "host/process_objects.h"
#include "host/tool_files.h"
#include "host/tool_files_os.h"
#include "host/wav_writer.h"
#include "stems.h"
#include "vst3/interfaces.h"
#include "host/tool_main.h"

namespace {

using namespace vst3;
using Clock = std::chrono::steady_clock;

// This is a printf format: its one %s receives the installed bundle's path, so a literal percent
// sign added to the text has to be doubled.
constexpr const char* kUsage =
    "usage: quor-render [options] -o OUT.wav\n"
    "\n"
    "Renders Quor Sampler 16 offline, loading the module as a DAW does.\n"
    "\n"
    "  -o, --output FILE     the file to write (required), WAV or AIFF by its name (.wav, .aif,\n"
    "                        .aiff); - writes a WAV stream to standard output (the report then\n"
    "                        goes to standard error)\n"
    "  -m, --module PATH     bundle folder or module file (default: the installed bundle,\n"
    "                        %s)\n"
    "  -k, --kit FILE        restore this .quorkit before rendering (default: the built-in kit)\n"
    "      --bars N          render N bars of 4/4 with the internal sequencer (default 8 without --midi)\n"
    "  -t, --tempo BPM       tempo for --bars, 10 to 500 (default 120)\n"
    "      --midi FILE       play a Standard MIDI File (format 0 or 1): notes 36 to 51 on any channel\n"
    "                        play pads 1 to 16; its tempo map drives the transport\n"
    "      --tail SECONDS    render on after the last event until silence, at most this long\n"
    "                        (default 0 for --bars alone, 5 with --midi)\n"
    "      --sequencer on|off  switch the internal sequencer (default: as the kit says)\n"
    "  -r, --rate HZ         44100, 48000, 88200 or 96000 (default 48000)\n"
    "      --block N         samples per process call, 1 to 1048576 (default 512)\n"
    "  -b, --bits N          16 or 24 (integer PCM) or 32 (float, the default)\n"
    "      --format F        the same as --bits: 16, 24, 32 or float\n"
    "      --stems DIR       every pad on its own output: DIR/main.wav (the master bus: reverb\n"
    "                        returns and anything not routed) and DIR/NN-name.wav per pad that\n"
    "                        sounded, instead of -o\n"
    "  -q, --quiet           no progress display\n"
    "  -h, --help            this text\n"
    "      --version         the version of the program\n";

enum class OutputType { kWav, kAiff };

// The negative starting values mean "not given". parseOptions replaces those of tempo and tail at
// its end, and that of bars unless a MIDI file sets the length; sequencer may stay at -1 for the
// whole run.
struct Options {
  std::string output;
  std::string module;
  std::string kit;
  std::string midi;
  std::string stems;  // the folder of the stems; empty: one file
  int bars = -1;
  double tempo = -1.0;
  double tail = -1.0;
  int sequencer = -1;  // -1 = as the kit says
  double rate = 48000.0;
  std::int32_t block = 512;
  quor::host::WavEncoding encoding = quor::host::WavEncoding::kFloat32;
  OutputType type = OutputType::kWav;
  bool quiet = false;
};

// The type of the output from its name's ending (a stream on standard
// output is WAV); false with the reason for a type this program does not
// write (FLAC until it does).
bool outputTypeOf(const std::string& path, OutputType& type, std::string& refusal) {
  type = OutputType::kWav;
  if (path == "-") return true;
  const std::size_t dot = path.rfind('.');
  const std::size_t slash = path.find_last_of("/\\");
  // A dot before the last slash belongs to a folder, so "my.kit/out" has no extension and is
  // refused.
  std::string extension = dot == std::string::npos || (slash != std::string::npos && dot < slash) ? "" : path.substr(dot);
  // The cast is needed because tolower is undefined for negative values, which a plain char can
  // hold in a non-ASCII name.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == ".wav") return true;
  if (extension == ".aif" || extension == ".aiff" || extension == ".aifc") {
    type = OutputType::kAiff;
    return true;
  }
  if (extension == ".flac") {
    refusal = path + ": FLAC output is not written yet; name the output .wav or .aiff";
  } else {
    refusal = path + ": the output's type comes from its name, which must end in .wav, .aif or .aiff (or be - for "
                     "standard output)";
  }
  return false;
}

// The audio file being written, in the output's type.
struct AudioWriter {
  // Set this before open(): each call picks its writer by it, so a later change would reach a
  // writer that was never opened.
  OutputType type = OutputType::kWav;
  quor::host::WavFileWriter wav;
  quor::host::AiffStreamWriter aiff;

  bool open(std::FILE* stream, quor::host::WavEncoding encoding, std::uint32_t rate, std::uint64_t frames) {
    return type == OutputType::kAiff ? aiff.open(stream, encoding, rate, frames) : wav.open(stream, encoding, rate, frames);
  }
  bool write(const float* left, const float* right, std::size_t frames) {
    return type == OutputType::kAiff ? aiff.write(left, right, frames) : wav.write(left, right, frames);
  }
  bool finish() { return type == OutputType::kAiff ? aiff.finish() : wav.finish(); }
  const std::string& errorText() const { return type == OutputType::kAiff ? aiff.errorText() : wav.errorText(); }
  // Depends only on type and encoding, so the length can be checked before any file is opened.
  std::uint64_t maxFrames(quor::host::WavEncoding encoding) const {
    return type == OutputType::kAiff ? quor::host::maxAiffFrames(encoding) : quor::host::maxWavFrames(encoding);
  }
};

// Running peak and sum of squares per channel; the RMS is the square root of squares / frames,
// taken once at the end. The sums are double because a long render adds millions of small terms,
// which a float would start to lose.
struct Meter {
  float peak[2] = {0.0f, 0.0f};
  double squares[2] = {0.0, 0.0};
  std::uint64_t frames = 0;
  void add(const float* left, const float* right, std::int32_t n) {
    for (std::int32_t i = 0; i < n; ++i) {
      peak[0] = std::max(peak[0], std::fabs(left[i]));
      peak[1] = std::max(peak[1], std::fabs(right[i]));
      squares[0] += static_cast<double>(left[i]) * left[i];
      squares[1] += static_cast<double>(right[i]) * right[i];
    }
    frames += static_cast<std::uint64_t>(n);
  }
};

// A helper thread started with the interrupts that remove temporary files
// held (tool_files_os.h): it inherits them held, so they always reach the
// main thread, whose holds around its temporary files then mean what they
// say. Joined when it goes out of scope.
class HelperThread {
 public:
  template <typename Work>
  explicit HelperThread(Work&& work) {
    quor::host::os::holdInterrupts();
    thread_ = std::thread(std::forward<Work>(work));
    quor::host::os::releaseInterrupts();
  }
  HelperThread(const HelperThread&) = delete;
  HelperThread& operator=(const HelperThread&) = delete;
  ~HelperThread() { join(); }
  // May be called early; the destructor's second call then finds nothing to join. On an early
  // return the destructor waits for the work, so what the work refers to must be declared before
  // this object.
  void join() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
};

// Writes the render's audio on a thread of its own, so that encoding it,
// metering it and the file system's share of the work overlap the
// rendering: the render fills one chunk while the thread meters and writes
// the other, the same frames in the same order (so the meter sums as it
// would block by block). The thread also hands the file to the disk chunk
// by chunk, so that the sync at the end waits for one chunk at most. add() and finish() are [main-thread]; the writer, the
// output file and the meter are the thread's between the two.
class BackgroundWriter {
 public:
  // At 48 kHz a chunk is about 0.34 s; with the default block of 512 it takes 32 blocks to fill
  // one, so the two threads meet only once in 32 process calls.
  static constexpr std::size_t kChunkFrames = 16384;

  // Keeps references only: writer, file and meter must outlive this object. All four buffers get
  // their full size here, since run() and add() index them without resizing.
  BackgroundWriter(AudioWriter& writer, quor::host::OutputFile& out, Meter& meter)
      : writer_(writer), out_(out), meter_(meter), fillLeft_(kChunkFrames),
        fillRight_(kChunkFrames), busyLeft_(kChunkFrames), busyRight_(kChunkFrames), thread_([this] { run(); }) {}
  BackgroundWriter(const BackgroundWriter&) = delete;
  BackgroundWriter& operator=(const BackgroundWriter&) = delete;
  // Ends the thread on paths that never called finish(). Without it the HelperThread member would
  // join a thread still waiting for work, and wait forever.
  ~BackgroundWriter() { finish(); }

  // Appends frames; false once a write has failed (errorText says why).
  bool add(const float* left, const float* right, std::size_t frames) {
    while (frames > 0) {
      // A block may straddle chunks: with 16000 frames filled, a block of 1000 puts 384 into this
      // chunk, hands it off and puts 616 into the next.
      const std::size_t take = std::min(frames, kChunkFrames - filled_);
      std::copy(left, left + take, fillLeft_.begin() + static_cast<std::ptrdiff_t>(filled_));
      std::copy(right, right + take, fillRight_.begin() + static_cast<std::ptrdiff_t>(filled_));
      filled_ += take;
      left += take;
      right += take;
      frames -= take;
      // handOff() learns only of chunks already dealt with, so a failed write shows up in a later
      // add() or in finish(), not in the call that supplied the frames.
      if (filled_ == kChunkFrames && !handOff()) return false;
    }
    return true;
  }

  // The system's reason for the failed write; read after add() or finish()
  // returned false.
  const std::string& errorText() const { return error_; }

  // Writes what is left and ends the thread; false when any write failed.
  bool finish() {
    // The thread is already joined on a second call, so failed_ can be read without the lock.
    if (finished_) return !failed_;
    finished_ = true;
    // The result can be ignored: a refusal means failed_ is set, and that is what is returned
    // after the join.
    if (filled_ > 0) handOff();
    {
      // Set under the mutex so that the change cannot fall between the thread's test of its
      // condition and its going to sleep, which would lose the wake-up.
      const std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
    return !failed_;
  }

 private:
  // Gives the filled chunk to the thread once it has written the one before.
  bool handOff() {
    std::unique_lock<std::mutex> lock(mutex_);
    // This wait holds the render back when the disk is slower, so no more than two chunks of audio
    // exist at a time.
    idle_.wait(lock, [this] { return !busy_; });
    if (failed_) return false;
    // Swapping exchanges the buffers without copying samples. Both keep their full size, which is
    // why busyFrames_ has to carry the valid length: the last chunk is usually shorter.
    fillLeft_.swap(busyLeft_);
    fillRight_.swap(busyRight_);
    busyFrames_ = filled_;
    filled_ = 0;
    busy_ = true;
    // Released before the notification so that the thread does not wake up only to block on the
    // mutex.
    lock.unlock();
    wake_.notify_one();
    return true;
  }

  // [writer-thread]
  void run() {
    // Holds the lock except while it works on a chunk. During that time busy_ alone protects the
    // busy buffers, because handOff() does not swap while it is set.
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return busy_ || stopping_; });
      // busy_ is tested before stopping_ counts, so a chunk handed over just before finish() asked
      // for the end is still written.
      if (!busy_) return;
      lock.unlock();
      meter_.add(busyLeft_.data(), busyRight_.data(), static_cast<std::int32_t>(busyFrames_));
      std::string error;
      bool written = writer_.write(busyLeft_.data(), busyRight_.data(), busyFrames_);
      if (!written) {
        error = writer_.errorText();
      } else {
        // A failure to start the write-back counts as a failed write, with its own reason.
        written = out_.startWriteBack(error);
      }
      lock.lock();
      if (!written && !failed_) {
        failed_ = true;
        error_ = error;
      }
      // Cleared after a failure too; otherwise handOff() would wait forever instead of seeing
      // failed_.
      busy_ = false;
      idle_.notify_one();
    }
  }

  AudioWriter& writer_;
  quor::host::OutputFile& out_;
  Meter& meter_;
  std::vector<float> fillLeft_, fillRight_;  // the main thread's
  // Valid frames at the front of both fill buffers; below kChunkFrames whenever add() has returned
  // true.
  std::size_t filled_ = 0;
  bool finished_ = false;
  // Under mutex_: the chunk the thread writes, and the state words.
  std::vector<float> busyLeft_, busyRight_;
  std::size_t busyFrames_ = 0;
  bool busy_ = false;
  bool stopping_ = false;
  bool failed_ = false;
  std::string error_;
  std::mutex mutex_;
  std::condition_variable wake_;  // the thread waits for a chunk or the end
  std::condition_variable idle_;  // the main thread waits for the thread to be free
  HelperThread thread_;           // last: started once everything above is there
};

// Returns 2, the status for a wrong command line, so that callers can return the call itself.
// failure() below does the same with 1, for anything that goes wrong once the options are
// accepted.
int usageError(const std::string& message) {
  std::fprintf(stderr, "quor-render: %s\n(quor-render --help lists the options)\n", message.c_str());
  return 2;
}

int failure(const std::string& message) {
  std::fprintf(stderr, "quor-render: %s\n", message.c_str());
  return 1;
}

// Accepts text only if all of it is a finite number: "12x", an empty string, "inf" and "nan" are
// refused. value is written even then, so look at it only after true.
bool parseNumber(const char* text, double& value) {
  char* end = nullptr;
  value = std::strtod(text, &end);
  return end != text && *end == '\0' && std::isfinite(value);
}

// Returns 0 when the options are complete, else the exit status (help: 0 via `done`).
int parseOptions(int argc, char** argv, Options& o, bool& done) {
  done = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the next argument whatever it looks like and moves i past it. That is what lets "-o -"
    // through, where the value itself begins with a dash.
    auto value = [&](const char*& out) -> bool {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    const char* v = nullptr;
    double number = 0.0;
    if (arg == "-h" || arg == "--help") {
      std::printf(kUsage, quor::host::installedBundlePath().c_str());
      done = true;
      return 0;
    }
    if (arg == "--version") {
      std::printf("quor-render %s (Quor Sampler 16)\n", QUOR_VERSION);
      done = true;
      return 0;
    }
    if (arg == "-q" || arg == "--quiet") {
      o.quiet = true;
      continue;
    }
    // From here on an argument needs a value, so a new option without one has to be handled above
    // this line, as --quiet is.
    if (!value(v)) return usageError(arg.rfind("-", 0) == 0 ? "option " + arg + " needs a value" : "unexpected argument " + arg);
    if (arg == "-o" || arg == "--output") {
      std::string refusal;
      // The name settles the type at once, so an unsupported one is refused before anything is
      // loaded or created.
      if (!outputTypeOf(v, o.type, refusal)) return usageError(refusal);
      o.output = v;
    } else if (arg == "-m" || arg == "--module") {
      o.module = v;
    } else if (arg == "-k" || arg == "--kit") {
      o.kit = v;
    } else if (arg == "--midi") {
      o.midi = v;
    } else if (arg == "--stems") {
      o.stems = v;
    } else if (arg == "--bars") {
      // Comparing with the floor refuses fractions such as 2.5, and the range makes the cast to
      // int below exact.
      if (!parseNumber(v, number) || number < 1 || number > 10000 || number != std::floor(number)) {
        return usageError(std::string("--bars wants a whole number from 1 to 10000, not ") + v);
      }
      o.bars = static_cast<int>(number);
    } else if (arg == "-t" || arg == "--tempo") {
      if (!parseNumber(v, number) || number < 10 || number > 500) {
        return usageError(std::string("--tempo wants 10 to 500 BPM, not ") + v);
      }
      o.tempo = number;
    } else if (arg == "--tail") {
      if (!parseNumber(v, number) || number < 0 || number > 600) {
        return usageError(std::string("--tail wants 0 to 600 seconds, not ") + v);
      }
      o.tail = number;
    } else if (arg == "--sequencer") {
      if (std::strcmp(v, "on") != 0 && std::strcmp(v, "off") != 0) {
        return usageError(std::string("--sequencer wants on or off, not ") + v);
      }
      o.sequencer = std::strcmp(v, "on") == 0 ? 1 : 0;
    } else if (arg == "-r" || arg == "--rate") {
      // Exact comparison is sound here: these whole numbers have exact double values, so "48000.0"
      // matches and 48000.5 does not.
      if (!parseNumber(v, number) || (number != 44100 && number != 48000 && number != 88200 && number != 96000)) {
        return usageError(std::string("--rate wants 44100, 48000, 88200 or 96000, not ") + v);
      }
      o.rate = number;
    } else if (arg == "--block") {
      if (!parseNumber(v, number) || number < 1 || number > 1048576 || number != std::floor(number)) {
        return usageError(std::string("--block wants 1 to 1048576 samples, not ") + v);
      }
      o.block = static_cast<std::int32_t>(number);
    } else if (arg == "-b" || arg == "--bits" || arg == "--format") {
      const std::string f = v;
      if (f == "16") {
        o.encoding = quor::host::WavEncoding::kInt16;
      } else if (f == "24") {
        o.encoding = quor::host::WavEncoding::kInt24;
      } else if (f == "32" || (arg == "--format" && f == "float")) {
        // The word float is accepted only by --format, not by -b or --bits.
        o.encoding = quor::host::WavEncoding::kFloat32;
      } else {
        return usageError(arg + (arg == "--format" ? " wants 16, 24, 32 or float, not " : " wants 16, 24 or 32 (float), not ") + f +
                          (arg == "-b" ? " (the number of bars is --bars)" : ""));
      }
    } else {
      return usageError("unknown option " + arg);
    }
  }
  // Checks that involve several options wait until all are read, so the order on the command line
  // does not matter. With --stems the type stays WAV, because only -o could have changed it.
  if (!o.stems.empty()) {
    if (!o.output.empty()) return usageError("--stems writes DIR/main.wav: no -o with it");
    o.output = o.stems + "/main.wav";
  }
  if (o.output.empty()) return usageError("no output file (-o OUT.wav)");
  // Must come before the defaults below: once tempo holds 120, a given tempo could no longer be
  // told from a missing one.
  if (!o.midi.empty() && o.tempo > 0) return usageError("--tempo and --midi together: the MIDI file's tempo map rules");
  if (o.module.empty()) o.module = quor::host::installedBundlePath();
  // With a MIDI file and no --bars, bars stays negative and the song alone sets the length.
  if (o.bars < 0 && o.midi.empty()) o.bars = 8;
  if (o.tempo < 0) o.tempo = 120.0;
  if (o.tail < 0) o.tail = o.midi.empty() ? 0.0 : 5.0;
  return 0;
}


// A note on the render's time line.
struct TimedNote {
  // Counted from the start of the render at the output's rate, not from the start of a block.
  std::int64_t frame;
  bool on;
  int channel;
  int pitch;
  float velocity;
};

// The transport: a constant tempo, or the MIDI file's tempo map.
struct Transport {
  // Null selects the constant tempo. The song is not owned and must outlive the transport.
  const quor::host::MidiSong* song = nullptr;
  double tempo = 120.0;
  double rate = 48000.0;

  // Position in quarter notes: at 120 BPM and 48000 Hz, frame 24000 is 0.5 s and so 1.0.
  double ppqAt(std::int64_t frame) const {
    const double seconds = static_cast<double>(frame) / rate;
    return song ? song->ppqAtSeconds(seconds) : seconds * tempo / 60.0;
  }
  double tempoAt(std::int64_t frame) const {
    return song ? song->tempoAtSeconds(static_cast<double>(frame) / rate) : tempo;
  }
  // The inverse of ppqAt, rounded to the nearest frame: 8 bars are 32 quarter notes, 16 s at 120
  // BPM, and 768000 frames at 48000 Hz.
  std::int64_t frameAtPpq(double ppq) const {
    const double seconds = song ? song->secondsAtPpq(ppq) : ppq * 60.0 / tempo;
    return static_cast<std::int64_t>(std::llround(seconds * rate));
  }
};

// The floor keeps log10 away from zero; 1e-10 is itself -200 dB, so the scale has no jump there. A
// value of 0.5 gives -6.02.
double dbfs(double value) { return value > 1e-10 ? 20.0 * std::log10(value) : -200.0; }

std::string dbText(double value) {
  char text[32];
  if (value <= 1e-10) return "-inf dBFS";
  std::snprintf(text, sizeof text, "%.2f dBFS", dbfs(value));
  return text;
}

// Writes only to standard error, so it can never mix with audio on standard output. shown_
// remembers the last percentage, and -1 means that there was none yet.
class Progress {
 public:
  // The total is raised to at least 1 because update() divides by it.
  Progress(bool enabled, std::int64_t total)
      : enabled_(enabled), terminal_(QUOR_ISATTY(QUOR_FILENO(stderr)) != 0), total_(std::max<std::int64_t>(total, 1)) {}
  void update(std::int64_t done, double rate) {
    if (!enabled_) return;
    const int percent = static_cast<int>(std::min<std::int64_t>(100, done * 100 / total_));
    if (terminal_) {
      // Redrawing only when the percentage changes keeps the terminal from being written to after
      // every block.
      if (percent == shown_) return;
      shown_ = percent;
      char bar[41];
      const int filled = percent * 40 / 100;
      for (int i = 0; i < 40; ++i) bar[i] = i < filled ? '#' : '.';
      bar[40] = '\0';
      // The carriage return without a newline makes each bar overwrite the last one.
      std::fprintf(stderr, "\r[%s] %3d%%  %7.2f s", bar, percent, static_cast<double>(done) / rate);
      std::fflush(stderr);
    } else if (percent / 25 > shown_ / 25 || shown_ < 0) {
      // Plain lines at 0, 25, 50, 75 and 100 percent when stderr is no terminal.
      shown_ = percent;
      // A first update at 3% comes in only because shown_ is negative; it is remembered but prints
      // nothing. Going from 24% to 27% crosses a quarter and prints 25%.
      if (percent % 25 == 0 || percent / 25 > 0) {
        std::fprintf(stderr, "quor-render: %3d%% (%.2f s)\n", percent - percent % 25, static_cast<double>(done) / rate);
      }
    }
  }
  void done(std::int64_t frames, double rate) {
    if (!enabled_) return;
    if (terminal_) {
      // Ends the bar's line, so that what follows starts on a line of its own.
      if (shown_ >= 0) std::fprintf(stderr, "\n");
    } else if (shown_ < 100) {
      std::fprintf(stderr, "quor-render: done at %.2f s (silent before the tail limit)\n", static_cast<double>(frames) / rate);
    }
  }

 private:
  bool enabled_;
  bool terminal_;
  std::int64_t total_;
  int shown_ = -1;
};

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

static int toolMain(int argc, char** argv) {
  const Clock::time_point start = Clock::now();
  Options o;
  bool done = false;
  // Help and version also return 0, so done is what tells them from options that are ready to
  // render.
  if (const int status = parseOptions(argc, argv, o, done); status != 0 || done) return status;

  // Inputs first: nothing is loaded or written while one of them is wrong.
  quor::host::MidiSong song;
  std::vector<TimedNote> notes;
  int ignoredNotes = 0;
  if (!o.midi.empty()) {
    std::vector<std::uint8_t> bytes;
    std::string error;
    // The shift turns bytes into units of 1048576.
    const std::string tooLarge = "larger than " + std::to_string(quor::host::kMaxMidiFileBytes >> 20) + " MB";
    if (!quor::tools::readFileBytes(o.midi, quor::host::kMaxMidiFileBytes, tooLarge, bytes, error)) return failure(error);
    if (!quor::host::parseMidiFile(bytes.data(), bytes.size(), song, error)) {
      return failure(o.midi + ": " + error);
    }
    for (const quor::host::MidiNote& n : song.notes) {
      // Only the note-ons outside the range are counted, so that a note is not counted a second
      // time for its end.
      if (n.pitch < 36 || n.pitch > 51) {
        if (n.on) ++ignoredNotes;
        continue;
      }
      // Ticks become frames here, once, and velocities 0 to 127 become 0 to 1. The render loop
      // walks this list from front to back, so it has to stay in time order.
      notes.push_back({song.sampleAt(n.tick, o.rate), n.on, n.channel, n.pitch, static_cast<float>(n.velocity) / 127.0f});
    }
    if (std::none_of(notes.begin(), notes.end(), [](const TimedNote& n) { return n.on; })) {
      return failure(o.midi + ": no notes 36 to 51 to play" +
                     (ignoredNotes ? " (" + std::to_string(ignoredNotes) + " notes outside that range)" : ""));
    }
  }
  // The kit is read as the plug-in asks for it, straight into its samples.
  quor::host::FileReadStream kit;
  if (!o.kit.empty()) {
    std::string error;
    // Opening checks the file against a limit of 1 GiB before the module is loaded; the contents
    // are consumed later, by restoreState(), so the stream must live until then.
    if (!kit.open(o.kit, std::uint64_t{1} << 30, error)) return failure(error);
  }

  Transport transport{o.midi.empty() ? nullptr : &song, o.tempo, o.rate};
  // Without --bars this is 0 and the song below sets the length; with both, the longer one wins.
  std::int64_t mainFrames = o.bars > 0 ? transport.frameAtPpq(4.0 * o.bars) : 0;
  if (!notes.empty()) {
    // The extra frame puts an event on the last tick inside the render: a block takes only events
    // before its end, so one exactly at mainFrames would be left out.
    const std::int64_t songEnd = song.sampleAt(song.lastTick, o.rate) + 1;
    mainFrames = std::max(mainFrames, songEnd);
  }
  const auto tailFrames = static_cast<std::int64_t>(std::llround(o.tail * o.rate));
  AudioWriter writer;
  writer.type = o.type;
  // Checked with the whole tail, because whether silence ends it sooner is not known until it has
  // been rendered.
  if (static_cast<std::uint64_t>(mainFrames + tailFrames) > writer.maxFrames(o.encoding)) {
    return failure(std::string("the render would not fit ") + (o.type == OutputType::kAiff ? "an AIFF" : "a WAV") +
                   " file (4 GB); use fewer bars, a shorter file or a smaller format");
  }

  // The output is written beside its final name and renamed at the end, so a
  // failed render leaves any earlier file in place (tool_files.h).
  quor::tools::StemOutputs stems;
  if (!o.stems.empty()) {
    std::string error;
    if (!stems.open(o.stems, o.encoding, static_cast<std::uint32_t>(o.rate), static_cast<std::uint64_t>(mainFrames), error)) {
      return failure(error);
    }
  }
  quor::host::OutputFile out;
  {
    std::string error;
    if (!out.begin(o.output, quor::host::OutputFile::Replace::kAllowed, error)) return failure(error);
  }
  // The report goes where the audio does not.
  std::FILE* report = out.toStandardOutput() ? stderr : stdout;
  const char* outputName = out.toStandardOutput() ? "standard output" : o.output.c_str();
  const std::string cannotWrite = out.toStandardOutput() ? "cannot write to standard output" : "cannot write " + o.output;
  // A WAV header comes first and states the length, which a tail that ends
  // on silence decides only at the end: a stream that cannot seek back gets
  // the audio held until then.
  const bool holdAudio = !out.seekable() && tailFrames > 0;
  // Held audio costs 8 bytes per frame for the two channels, about 384 kB for each second at 48
  // kHz.
  std::vector<float> heldLeft, heldRight;
  // The length given here is without the tail. A file with a tail gets its real length at
  // writer.finish(), which is why this branch needs a seekable stream in that case.
  if (!holdAudio &&
      !writer.open(out.stream(), o.encoding, static_cast<std::uint32_t>(o.rate), static_cast<std::uint64_t>(mainFrames))) {
    return failure(cannotWrite + ": " + writer.errorText());
  }

  const std::string modulePath = quor::host::resolveModulePath(o.module);
  quor::host::PluginSession session;
  if (!session.open(modulePath) || !session.createInstance()) return failure(session.error());
  const double loadSeconds = secondsSince(start);
  // The kit goes in between createInstance() and startProcessing(), so the first block already
  // plays it.
  if (!o.kit.empty() && !session.restoreState(kit)) {
    return failure("the plug-in refused the kit " + o.kit +
                   " (not a Quor Sampler 16 kit, or damaged); quor-kit info names the reason");
  }
  const double kitSeconds = secondsSince(start) - loadSeconds;
  if (!o.stems.empty()) {
    std::vector<std::uint8_t> state;
    std::string error;
    // The names are read from the state the plug-in saves back, not from the kit file, so this
    // works for the built-in kit too. It has to come after the restore above.
    if (!session.saveState(state) || !stems.readPadNames(state)) error = "the plug-in's state names no pads";
    // The stems get the component and the processor while the plug-in is not processing yet;
    // startProcessing() comes after this.
    if (error.empty()) stems.prepare(*session.component(), *session.processor(), error);
    if (!error.empty()) {
      stems.abandon();
      return failure(error);
    }
  }
  if (!session.startProcessing(o.rate, o.block)) return failure(session.error());

  IAudioProcessor& processor = *session.processor();
  std::vector<float> left(static_cast<std::size_t>(o.block)), right(static_cast<std::size_t>(o.block));
  // These pointers are handed to the plug-in for the whole render, so left and right must not be
  // resized from here on.
  float* channels[2] = {left.data(), right.data()};
  AudioBusBuffers bus{};
  bus.numChannels = 2;
  bus.channelBuffers32 = channels;
  quor::host::EventList events;
  quor::host::ParameterChanges changes;
  // Queued before the loop, so the switch arrives with the first block. Without the option nothing
  // is sent and the kit's own setting stands.
  if (o.sequencer >= 0) changes.add(460, o.sequencer);  // "Internal sequencer", as a host automates it
  ProcessContext context{};
  // Filled in once: data keeps pointers to the objects above, and the loop changes only their
  // contents and numSamples.
  ProcessData data{};
  data.processMode = kOffline;
  data.symbolicSampleSize = kSample32;
  data.numOutputs = 1;
  data.outputs = &bus;
  data.inputEvents = &events;
  data.inputParameterChanges = &changes;
  data.processContext = &context;
  // Comes last because it is given data and bus as already set up for the main output.
  if (!o.stems.empty()) stems.attach(data, bus, o.block, changes);

  Meter meter;
  Progress progress(!o.quiet, mainFrames + tailFrames);
  const double renderStart = secondsSince(start);
  std::size_t nextNote = 0;
  std::int64_t frame = 0;
  std::int64_t quietRun = 0;
  // At 48000 Hz this is 2400 frames in a row.
  const auto silenceNeeded = static_cast<std::int64_t>(0.05 * o.rate);  // 50 ms below -100 dBFS
  std::unique_ptr<BackgroundWriter> background;
  if (!holdAudio) {
    // From here until background->finish() the main thread must not touch writer, out or meter.
    background = std::make_unique<BackgroundWriter>(writer, out, meter);
  }
  auto reportWriteFailure = [&] {
    std::fprintf(stderr, "quor-render: %s: %s\n", cannotWrite.c_str(), background->errorText().c_str());
  };
  bool ok = true;
  for (;;) {
    // The limit stops a block at the end of the main part, so no block lies across main part and
    // tail. With 1000 main frames and blocks of 512 the calls are 512, 488, and then the tail.
    std::int64_t limit = mainFrames;
    if (frame >= mainFrames) {
      limit = mainFrames + tailFrames;
      // Silence ends the render only in the tail; a quiet passage in the main part is rendered in
      // full.
      if (frame >= limit || quietRun >= silenceNeeded) break;
    }
    const auto length = static_cast<std::int32_t>(std::min<std::int64_t>(o.block, limit - frame));
    events.clear();
    // Takes the events that fall before this block's end and turns their frames into offsets: a
    // note at 1100 in a block starting at 1024 gets 76. nextNote only moves forward, so each event
    // is sent once.
    while (nextNote < notes.size() && notes[nextNote].frame < frame + length) {
      const TimedNote& n = notes[nextNote++];
      const auto offset = static_cast<std::int32_t>(std::max<std::int64_t>(0, n.frame - frame));
      if (n.on) {
        events.noteOn(offset, n.pitch, n.velocity, -1, n.channel);
      } else {
        events.noteOff(offset, n.pitch, -1, n.channel);
      }
    }
    // Position and tempo are those of the block's first frame, so a tempo change inside a block
    // reaches the plug-in with the next one; smaller blocks follow a tempo map more closely.
    const double ppq = transport.ppqAt(frame);
    context.state = kPlaying | kTempoValid | kTimeSigValid | kProjectTimeMusicValid | kBarPositionValid;
    context.sampleRate = o.rate;
    context.projectTimeSamples = frame;
    context.continousTimeSamples = frame;
    context.projectTimeMusic = ppq;
    // The start of the current 4/4 bar in quarter notes: a position of 9.5 gives 8.
    context.barPositionMusic = std::floor(ppq / 4.0) * 4.0;
    context.tempo = transport.tempoAt(frame);
    context.timeSigNumerator = 4;
    context.timeSigDenominator = 4;
    data.numSamples = length;
    if (processor.process(data) != kResultOk) {
      ok = false;
      std::fprintf(stderr, "quor-render: process failed at frame %" PRId64 "\n", frame);
      break;
    }
    // The changes queued before the loop must reach the plug-in once, not with every block.
    changes.clear();
    if (!o.stems.empty()) {
      std::string error;
      if (!stems.write(length, error)) {
        ok = false;
        std::fprintf(stderr, "quor-render: %s\n", error.c_str());
        break;
      }
    }
    if (holdAudio) {
      // With held audio there is no writer thread, so the main thread does the metering.
      meter.add(left.data(), right.data(), length);
      heldLeft.insert(heldLeft.end(), left.begin(), left.begin() + length);
      heldRight.insert(heldRight.end(), right.begin(), right.begin() + length);
    } else if (!background->add(left.data(), right.data(), static_cast<std::size_t>(length))) {
      ok = false;
      reportWriteFailure();
      break;
    }
    // True only for blocks of the tail, since none crosses mainFrames. quietRun carries over from
    // block to block, and one louder sample in either channel starts it again.
    if (frame + length > mainFrames) {
      for (std::int32_t i = 0; i < length; ++i) {
        const bool quiet = std::fabs(left[static_cast<std::size_t>(i)]) < 1e-5f && std::fabs(right[static_cast<std::size_t>(i)]) < 1e-5f;
        quietRun = quiet ? quietRun + 1 : 0;
      }
    }
    frame += length;
    progress.update(frame, o.rate);
  }
  // finish() runs even after a failure, because ok is tested last: the thread must be gone before
  // anything else uses the writer. The message is printed only if no earlier failure was reported.
  if (background && !background->finish() && ok) {
    ok = false;
    reportWriteFailure();
  }
  progress.done(frame, o.rate);
  const double renderSeconds = secondsSince(start) - renderStart;
  // Returns without commit(), so the output never takes its final name, and the stems are given up
  // as well.
  if (!ok) {
    session.close();
    stems.abandon();
    return 1;
  }
  // The plug-in's teardown and the module's unloading go on beside the
  // output's completion, which needs nothing of them.
  HelperThread closing([&session] { session.close(); });
  // Now the length is known, so the header can state it correctly the first time and the stream
  // never has to seek.
  if (holdAudio && (!writer.open(out.stream(), o.encoding, static_cast<std::uint32_t>(o.rate), heldLeft.size()) ||
                    !writer.write(heldLeft.data(), heldRight.data(), heldLeft.size()))) {
    return failure(cannotWrite + ": " + writer.errorText());
  }
  // Must come before commit(): the audio file has to be complete before it takes its final name.
  if (!writer.finish()) return failure(cannotWrite + ": " + writer.errorText());
  {
    std::string error;
    if (!out.commit(error)) return failure(error);
  }
  // The teardown has to be over before the total is taken, so that its time counts. The returns
  // above wait for it too, through the destructor.
  closing.join();
  const double total = secondsSince(start);
  // Taken from the frames metered, so it includes as much of the tail as was rendered.
  const double seconds = static_cast<double>(meter.frames) / o.rate;
  const char* formatName = o.encoding == quor::host::WavEncoding::kInt16   ? "16-bit"
                           : o.encoding == quor::host::WavEncoding::kInt24 ? "24-bit"
                                                                           : "32-bit float";
  std::fprintf(report, "wrote %s: %.3f s (%" PRIu64 " frames) at %.0f Hz, %s%s\n", outputName, seconds, meter.frames,
               o.rate, formatName, o.type == OutputType::kAiff ? " AIFF" : "");
  if (!o.midi.empty()) {
    std::fprintf(report, "midi  %s: format %d, %d track%s, %zu note events", o.midi.c_str(), song.format, song.tracks,
                 song.tracks == 1 ? "" : "s", notes.size());
    if (ignoredNotes) std::fprintf(report, ", %d notes outside 36 to 51 ignored", ignoredNotes);
    std::fprintf(report, "\n");
  }
  for (int c = 0; c < 2; ++c) {
    // With no frames the guard avoids 0/0. A full-scale sine has a mean square of 0.5 and so reads
    // about -3.01 dBFS.
    const double rms = meter.frames ? std::sqrt(meter.squares[c] / static_cast<double>(meter.frames)) : 0.0;
    std::fprintf(report, "%-5s peak %s, RMS %s\n", c == 0 ? "left" : "right", dbText(meter.peak[c]).c_str(),
                 dbText(rms).c_str());
  }
  if (!o.stems.empty()) {
    std::string error;
    // Completes the stems before sounded() is asked below.
    if (!stems.finish(error)) return failure(error);
  }
  // Only exact zeros count as silent here, unlike the threshold that ends the tail. With stems the
  // main bus may well be empty while the pads play on their own outputs, so no pad may have
  // sounded either.
  if (meter.peak[0] == 0.0f && meter.peak[1] == 0.0f && (o.stems.empty() || stems.sounded() == 0)) {
    std::fprintf(report, "note  the render is silent: %s\n",
                o.midi.empty() ? "the kit's internal sequencer is off or has no steps (quor-kit info shows them)"
                               : "the pads that the notes play are empty");
  }
  // Seconds of audio per second of the whole run, loading included: 16 s made in 0.5 s is 32x. The
  // rendering time alone is listed beside it.
  std::fprintf(report, "speed %.0fx real time: %.3f s in all (module %.3f s, kit %.3f s, rendering %.3f s, block %" PRId32 ")\n",
              total > 0 ? seconds / total : 0.0, total, loadSeconds, kitSeconds, renderSeconds, o.block);
  return 0;
}

QUOR_TOOL_MAIN("quor-render", toolMain)
