// File dialogs and message boxes on the Linux desktop come from a helper
// program, zenity or kdialog, run as a child process. The child is started
// directly (no shell) with its arguments as separate words, so nothing in a
// title, a text or a path can change what runs; its standard output (the
// chosen path) is read without blocking from the host's run loop, and its
// exit status carries the answer.
//
// [ui-thread] Every function.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace quor::x11 {

enum class HelperKind { Zenity, KDialog };

struct DialogHelper {
  HelperKind kind;
  std::string path;  // absolute path of the program
};

// The first of zenity and kdialog found on PATH, or nothing.
std::optional<DialogHelper> findDialogHelper();

struct HelperFilter {
  std::string name;                   // "Audio files"
  std::vector<std::string> patterns;  // "*.wav", "*.aif"
};

struct HelperFileDialog {
  bool save = false;
  std::string title;
  std::vector<HelperFilter> filters;
  std::string defaultName;  // suggested file name (save dialogs)
  bool confirmOverwrite = false;
  unsigned long parentWindow = 0;  // the dialog stays above this window when non-zero
};

enum class MessageKind { Information, Warning, Error, YesNo };

struct HelperMessage {
  MessageKind kind = MessageKind::Information;
  std::string title;
  std::string text;
  unsigned long parentWindow = 0;
};

// The complete argument vector (program path first) for the helper.
std::vector<std::string> fileDialogArguments(const DialogHelper& helper, const HelperFileDialog& request);
std::vector<std::string> messageArguments(const DialogHelper& helper, const HelperMessage& request);

// The chosen path from a file dialog's output and exit status: the first
// line, when the helper succeeded and printed one; empty means cancelled.
std::string chosenPath(const std::string& output, int exitStatus);

// One running helper. Its output descriptor is non-blocking: register it
// with the run loop and call readAvailable whenever it is ready.
class HelperProcess {
 public:
  HelperProcess() = default;
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;
  // A child still running is killed and reaped.
  ~HelperProcess() { stop(); }

  // Starts argv[0] with argv; false when it cannot be started.
  bool start(const std::vector<std::string>& argv);
  // The readable end of the child's output, or -1 once it is closed.
  int outputFd() const { return outputFd_; }
  // Reads what the child has written; true once its output has ended (the
  // descriptor is closed then).
  bool readAvailable();
  // After the output ended: true once the child has exited (never blocks).
  bool tryReap();
  bool started() const { return pid_ > 0 || reaped_; }
  bool finished() const { return reaped_; }
  // The exit status 0 to 255, or -1 when the child died of a signal.
  int exitStatus() const { return exitStatus_; }
  const std::string& output() const { return output_; }
  // Kills a running child and reaps it.
  void stop();

 private:
  int pid_ = -1;
  int outputFd_ = -1;
  bool reaped_ = false;
  int exitStatus_ = -1;
  std::string output_;
};

}  // namespace quor::x11
