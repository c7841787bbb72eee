/*
 * Turns a dialog or message request into an argument vector for zenity or kdialog, runs that
 * program as a child and collects its answer. The program found on PATH decides which of the two
 * option styles the argument builders use. HelperProcess then joins the child's standard output to
 * a pipe: the caller drains it with readAvailable until that returns true, then calls tryReap
 * until it returns true, and only then has an exit status to read. For file dialogs, chosenPath
 * turns the collected output and that status into a path.
 */
#include "ui/linux/dialog_helper.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

extern char** environ;

namespace quor::x11 {

namespace {

// The executable of that name in one of PATH's folders, or empty.
std::string findOnPath(std::string_view name) {
  // Walks the entries in order, so the first match wins. "/usr/bin::/bin" gives "/usr/bin", an
  // empty entry that is skipped, then "/bin".
  const char* path = std::getenv("PATH");
  if (!path) return {};
  std::string_view folders = path;
  while (true) {
    const auto end = folders.find(':');
    std::string folder(folders.substr(0, end));
    // An empty entry means the current folder; a helper is never taken from there.
    if (!folder.empty() && folder.front() == '/') {
      std::string candidate = folder + "/" + std::string(name);
      struct stat info {};
      // The regular-file test matters because a folder can pass the X_OK check too.
      if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
        return candidate;
      }
    }
    if (end == std::string_view::npos) break;
    folders.remove_prefix(end + 1);
  }
  return {};
}

std::string joined(const std::vector<std::string>& words, const char* separator) {
  std::string out;
  for (const auto& word : words) {
    if (!out.empty()) out += separator;
    out += word;
  }
  return out;
}

// A HOME that is unset or relative gives "/", which keeps the start argument absolute for kdialog.
std::string startFolder() {
  const char* home = std::getenv("HOME");
  return home && home[0] == '/' ? std::string(home) : std::string("/");
}

}  // namespace

std::optional<DialogHelper> findDialogHelper() {
  if (auto path = findOnPath("zenity"); !path.empty()) return DialogHelper{HelperKind::Zenity, path};
  if (auto path = findOnPath("kdialog"); !path.empty()) return DialogHelper{HelperKind::KDialog, path};
  return std::nullopt;
}

std::vector<std::string> fileDialogArguments(const DialogHelper& helper, const HelperFileDialog& request) {
  std::vector<std::string> args{helper.path};
  if (helper.kind == HelperKind::Zenity) {
    args.push_back("--file-selection");
    args.push_back("--title=" + request.title);
    if (request.parentWindow) args.push_back("--attach=" + std::to_string(request.parentWindow));
    if (request.save) {
      args.push_back("--save");
      if (request.confirmOverwrite) args.push_back("--confirm-overwrite");
      if (!request.defaultName.empty()) args.push_back("--filename=" + request.defaultName);
    }
    for (const auto& filter : request.filters) {
      // Gives, for example, "--file-filter=Audio files | *.wav *.aif".
      args.push_back("--file-filter=" + filter.name + " | " + joined(filter.patterns, " "));
    }
    return args;
  }
  // kdialog: the start folder (or suggested file) and the filters are
  // positional; a start path is always absolute, so it never reads as an option.
  args.push_back("--title");
  args.push_back(request.title);
  if (request.parentWindow) {
    args.push_back("--attach");
    args.push_back(std::to_string(request.parentWindow));
  }
  args.push_back(request.save ? "--getsavefilename" : "--getopenfilename");
  std::string start = startFolder();
  // A suggested name containing a slash is dropped and the dialog opens on the folder alone. With
  // HOME "/home/u", "a.wav" becomes "/home/u/a.wav"; with "/" it becomes "/a.wav", without a
  // doubled slash.
  if (request.save && !request.defaultName.empty() && request.defaultName.find('/') == std::string::npos) {
    start += (start.back() == '/' ? "" : "/") + request.defaultName;
  }
  args.push_back(start);
  std::vector<std::string> filters;
  // kdialog takes the patterns first, as in "*.wav *.aif|Audio files", and all filters in a single
  // argument, one per line.
  for (const auto& filter : request.filters) filters.push_back(joined(filter.patterns, " ") + "|" + filter.name);
  if (!filters.empty()) args.push_back(joined(filters, "\n"));
  return args;
}

std::vector<std::string> messageArguments(const DialogHelper& helper, const HelperMessage& request) {
  std::vector<std::string> args{helper.path};
  if (helper.kind == HelperKind::Zenity) {
    switch (request.kind) {
      case MessageKind::Information: args.push_back("--info"); break;
      case MessageKind::Warning: args.push_back("--warning"); break;
      case MessageKind::Error: args.push_back("--error"); break;
      case MessageKind::YesNo:
        args.push_back("--question");
        args.push_back("--ok-label=Yes");
        args.push_back("--cancel-label=No");
        break;
    }
    args.push_back("--title=" + request.title);
    // The text is shown as it stands, never read as markup.
    args.push_back("--no-markup");
    args.push_back("--text=" + request.text);
    if (request.parentWindow) args.push_back("--attach=" + std::to_string(request.parentWindow));
    return args;
  }
  args.push_back("--title");
  args.push_back(request.title);
  if (request.parentWindow) {
    args.push_back("--attach");
    args.push_back(std::to_string(request.parentWindow));
  }
  switch (request.kind) {
    case MessageKind::Information: args.push_back("--msgbox"); break;
    case MessageKind::Warning: args.push_back("--sorry"); break;
    case MessageKind::Error: args.push_back("--error"); break;
    case MessageKind::YesNo: args.push_back("--yesno"); break;
  }
  // After "--" the text is never taken for an option, whatever it starts with.
  args.push_back("--");
  args.push_back(request.text);
  return args;
}

std::string chosenPath(const std::string& output, int exitStatus) {
  // A cancelled dialog and a child killed by a signal (-1) both end here, whatever was printed.
  if (exitStatus != 0) return {};
  std::string path = output.substr(0, output.find('\n'));
  if (!path.empty() && path.back() == '\r') path.pop_back();
  return path;
}

bool HelperProcess::start(const std::vector<std::string>& argv) {
  // Ends any earlier child first, so one object can be started again and holds one child at most.
  stop();
  output_.clear();
  reaped_ = false;
  exitStatus_ = -1;
  if (argv.empty()) return false;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

  // The pointers refer to argv's own strings, which must stay unchanged until posix_spawn returns;
  // the null marks the end of the list.
  std::vector<char*> words;
  for (const auto& word : argv) words.push_back(const_cast<char*>(word.c_str()));
  words.push_back(nullptr);
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, words.data(), environ);
  // The parent's copy of the write end has to go as well: while it stays open, the pipe never
  // reports end of output.
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (failed != 0) {
    ::close(fds[0]);
    return false;
  }
  pid_ = pid;
  outputFd_ = fds[0];
  ::fcntl(outputFd_, F_SETFL, ::fcntl(outputFd_, F_GETFL) | O_NONBLOCK);
  return true;
}

bool HelperProcess::readAvailable() {
  if (outputFd_ < 0) return true;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(outputFd_, buffer, sizeof buffer);
    if (got > 0) {
      // A path is short; a helper that floods its output is cut off.
      if (output_.size() < 65536) output_.append(buffer, static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    // Nothing more for now; the descriptor stays open for the next call.
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    break;  // end of output, or an error that ends it
  }
  ::close(outputFd_);
  outputFd_ = -1;
  return true;
}

bool HelperProcess::tryReap() {
  if (reaped_) return true;
  if (pid_ <= 0) return false;
  int status = 0;
  const pid_t done = ::waitpid(pid_, &status, WNOHANG);
  if (done == 0) return false;
  // Forgetting the pid keeps stop from signalling a process that has since been given the same
  // number.
  reaped_ = true;
  pid_ = -1;
  exitStatus_ = done > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return true;
}

void HelperProcess::stop() {
  if (outputFd_ >= 0) {
    ::close(outputFd_);
    outputFd_ = -1;
  }
  // The guard is essential: kill with -1 would signal every process the user may signal.
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    // Waits without WNOHANG, but SIGKILL can't be caught, so the wait is normally short; a signal
    // arriving meanwhile only restarts it.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }
}

}  // namespace quor::x11
