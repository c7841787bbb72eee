// The Windows tools (run under wine by ./run test) started as Explorer or a
// console starts them: a UTF-16 command line through CreateProcessW, with
// names of every kind, special files, an output that is an input, and a
// WAV stream on standard output.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "name_cases.h"
#include "platform/text.h"
#include "platform/win32/win32_api.h"

namespace win32 {

// Starts the built Windows tools as child processes and checks their exit status, the text they
// print and the files they leave. The win32 declarations written out here must match the layout
// and calling convention of the system libraries, as nothing else checks them. Each test hands a
// list of UTF-8 arguments to run(), which joins them into one quoted UTF-16 command line, starts
// the tool and gathers its text through a pipe. The fixture gives each test a scratch folder, and
// path() names files in it in the UTF-8 form that run() takes.
struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  void* lpSecurityDescriptor;
  BOOL bInheritHandle;
};

// The system reads this by offset, so the order and width of the fields are fixed. cb must hold
// the structure's size, and the fields a caller does not use must be zero, which run() gets from
// value initialisation.
struct STARTUPINFOW {
  DWORD cb;
  WCHAR* lpReserved;
  WCHAR* lpDesktop;
  WCHAR* lpTitle;
  DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute, dwFlags;
  std::uint16_t wShowWindow;
  std::uint16_t cbReserved2;
  std::uint8_t* lpReserved2;
  HANDLE hStdInput, hStdOutput, hStdError;
};

// After a successful start the caller owns both handles and must close each of them; the child
// runs on regardless.
struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
};

// Without this flag CreateProcessW ignores the three hStd handles of STARTUPINFOW.
inline constexpr DWORD STARTF_USESTDHANDLES = 0x100;
inline constexpr DWORD CREATE_NO_WINDOW = 0x08000000;
inline constexpr DWORD PIPE_ACCESS_DUPLEX = 0x3;

extern "C" {
__declspec(dllimport) BOOL __stdcall CreatePipe(HANDLE* read, HANDLE* write, SECURITY_ATTRIBUTES* attributes, DWORD size);
// commandLine is not const because the wide version may write into the buffer, so a string literal
// or c_str() must not be passed.
__declspec(dllimport) BOOL __stdcall CreateProcessW(const WCHAR* application, WCHAR* commandLine, SECURITY_ATTRIBUTES* process,
                                                    SECURITY_ATTRIBUTES* thread, BOOL inherit, DWORD flags, void* environment,
                                                    const WCHAR* directory, STARTUPINFOW* startup,
                                                    PROCESS_INFORMATION* information);
__declspec(dllimport) BOOL __stdcall GetExitCodeProcess(HANDLE process, DWORD* code);
// This function and the next two come from version.dll, so the link needs that import library.
__declspec(dllimport) DWORD __stdcall GetFileVersionInfoSizeW(const WCHAR* file, DWORD* handle);
__declspec(dllimport) BOOL __stdcall GetFileVersionInfoW(const WCHAR* file, DWORD handle, DWORD size, void* data);
__declspec(dllimport) BOOL __stdcall VerQueryValueW(const void* block, const WCHAR* subBlock, void** buffer, UINT* length);
__declspec(dllimport) HANDLE __stdcall CreateNamedPipeW(const WCHAR* name, DWORD openMode, DWORD pipeMode, DWORD instances,
                                                        DWORD outSize, DWORD inSize, DWORD timeout,
                                                        SECURITY_ATTRIBUTES* attributes);
}

}  // namespace win32

namespace {

namespace fs = std::filesystem;

struct RunResult {
  // The child's exit code, or -1 when the pipe could not be made or the program did not start.
  int status;
  std::string output;  // standard output and error together, unless standard output went to a file
};

// "/work/build/x" (a path of the build tree) as Windows names it: Z:\work\build\x.
std::u16string windowsPath(const std::string& unixPath) {
  // Only an absolute path gets the drive, which wine maps to the Unix root; a relative one keeps
  // its form and has just its slashes turned.
  std::string text = unixPath[0] == '/' ? "Z:" + unixPath : unixPath;
  for (char& c : text) {
    if (c == '/') c = '\\';
  }
  return quor::utf8ToUtf16(text);
}

// One argument as the C runtime splits a command line: in quotes, with
// backslashes before a quote doubled.
std::u16string commandWord(const std::u16string& text) {
  std::u16string word = u"\"";
  std::size_t backslashes = 0;
  for (char16_t c : text) {
    // Backslashes are held back, since how many to write depends on the character that follows
    // them.
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    // Before a quote, n backslashes become 2n + 1: the pairs read back as n backslashes and the
    // odd one makes the quote literal. So a\"b is written a\\\"b, while the backslash in a\b stays
    // single.
    word.append(c == u'"' ? 2 * backslashes + 1 : backslashes, u'\\');
    backslashes = 0;
    word += c;
  }
  word.append(2 * backslashes, u'\\');
  return word + u"\"";
}

// Runs the tool arguments[0] with UTF-8 arguments; standard output goes to
// `standardOutput` when it is given.
RunResult run(const std::vector<std::string>& arguments, const fs::path* standardOutput = nullptr) {
  RunResult result{-1, {}};
  const std::u16string program = windowsPath(std::string(QUOR_TOOLS_DIR) + "/" + arguments[0] + ".exe");
  std::u16string line = commandWord(program);
  // Arguments after the first change only in encoding and quoting. They do not pass through
  // windowsPath(), so a path among them must already be in a form the tool accepts.
  for (std::size_t i = 1; i < arguments.size(); ++i) line += u" " + commandWord(quor::utf8ToUtf16(arguments[i]));
  // The last member makes handles created with this structure inheritable, so that the child can
  // write to the pipe and to the output file.
  win32::SECURITY_ATTRIBUTES inherit{sizeof(win32::SECURITY_ATTRIBUTES), nullptr, 1};
  win32::HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!win32::CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return result;
  win32::HANDLE outFile = nullptr;
  if (standardOutput) {
    outFile = win32::CreateFileW(reinterpret_cast<const char16_t*>(standardOutput->c_str()), win32::GENERIC_WRITE, 0,
                                 &inherit, win32::CREATE_ALWAYS, win32::FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  win32::STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = win32::STARTF_USESTDHANDLES;
  startup.hStdOutput = outFile ? outFile : writeEnd;
  // Errors go to the pipe even when standard output goes to a file, so the report can be read
  // apart from the audio.
  startup.hStdError = writeEnd;
  win32::PROCESS_INFORMATION process{};
  std::u16string mutableLine = line;
  const bool started = win32::CreateProcessW(program.c_str(), mutableLine.data(), nullptr, nullptr, 1,
                                             win32::CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process) != 0;
  // The parent's copy of the write end must be closed before the reading starts; while it is open
  // the pipe still has a writer and the last ReadFile would wait for ever.
  win32::CloseHandle(writeEnd);
  // The file was opened with no sharing, so this handle has to go before the test can read the
  // file.
  if (outFile) win32::CloseHandle(outFile);
  if (started) {
    char buffer[4096];
    win32::DWORD got = 0;
    // The pipe is drained before the wait below. In the other order a child that fills the pipe
    // would block on its write while the parent waits for it to exit.
    while (win32::ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) {
      // Text written in the console's mode ends its lines with CR LF.
      for (win32::DWORD i = 0; i < got; ++i) {
        if (buffer[i] != '\r') result.output += buffer[i];
      }
    }
    // The pipe can end shortly before the process does; waiting makes sure that the code read next
    // is the final one.
    win32::WaitForSingleObject(process.hProcess, win32::INFINITE);
    win32::DWORD code = 0;
    if (win32::GetExitCodeProcess(process.hProcess, &code)) result.status = static_cast<int>(code);
    win32::CloseHandle(process.hThread);
    win32::CloseHandle(process.hProcess);
  }
  win32::CloseHandle(readEnd);
  return result;
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<std::uint8_t> readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Counts line ends, so a last line without one is not counted: "a\nb" gives 1.
int lines(const std::string& text) {
  int count = 0;
  for (char c : text) count += c == '\n';
  return count;
}

class WindowsTools : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // A scratch folder with a name of its own beyond ASCII, as a Windows
    // user's profile often has; wine gives process numbers again, so the
    // time tells runs apart.
    dir_ = fs::temp_directory_path() /
           quor::testing::pathFromUtf8("quor-tools-Jürgen-" + std::to_string(win32::GetCurrentProcessId()) + "-" +
                                       std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "-" +
                                       info->name());
    std::error_code ignored;
    fs::remove_all(quor::testing::forTest(dir_), ignored);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    // A failed test keeps its folder, so its files can still be examined.
    if (!HasFailure()) fs::remove_all(quor::testing::forTest(dir_), ignored);
  }
  std::string path(const std::string& name) const { return quor::testing::utf8Of(dir_ / quor::testing::pathFromUtf8(name)); }

  fs::path dir_;
};

const std::string kModule = QUOR_MODULE_PATH;

TEST_F(WindowsTools, EveryKindOfNameWorksAsGiven) {
  // The lambda supplies a callable with one parameter; run() itself has a second, whose default
  // would not be carried along by a function pointer.
  quor::testing::checkToolsWithNames(dir_, kModule, [](const std::vector<std::string>& arguments) { return run(arguments); });
}

TEST_F(WindowsTools, VersionStandardOutputAndAiff) {
  for (const char* name : {"quor-render", "quor-kit"}) {
    const RunResult version = run({name, "--version"});
    EXPECT_EQ(version.status, 0) << version.output;
    EXPECT_EQ(version.output, std::string(name) + " " + QUOR_VERSION + " (Quor Sampler 16)\n");
  }
  // The list ends in -o, so each copy below needs only its output name added.
  const std::vector<std::string> render = {"quor-render", "-q", "-m", kModule, "--bars", "1", "-b", "24", "-o"};
  std::vector<std::string> toFile = render;
  toFile.push_back(path("file ü.wav"));
  ASSERT_EQ(run(toFile).status, 0);
  std::vector<std::string> toStream = render;
  toStream.push_back("-");
  const fs::path stream = dir_ / quor::testing::pathFromUtf8("stream ü.wav");
  const RunResult streamed = run(toStream, &stream);
  EXPECT_EQ(streamed.status, 0) << streamed.output;
  // One bar of four beats at 120 BPM lasts 2 s, which is 96000 frames at 48000 Hz.
  EXPECT_NE(streamed.output.find("wrote standard output: 2.000 s (96000 frames) at 48000 Hz, 24-bit"), std::string::npos)
      << streamed.output;
  const std::vector<std::uint8_t> file = readBytes(dir_ / quor::testing::pathFromUtf8("file ü.wav"));
  // 58 bytes of header, then two channels of 3 bytes for each frame: 576058 bytes in all.
  EXPECT_EQ(file.size(), 58u + 96000u * 6u);
  EXPECT_EQ(readBytes(stream), file);
  std::vector<std::string> toAiff = render;
  toAiff.push_back(path("file ü.aiff"));
  const RunResult aiff = run(toAiff);
  EXPECT_EQ(aiff.status, 0) << aiff.output;
  EXPECT_EQ(readBytes(dir_ / quor::testing::pathFromUtf8("file ü.aiff")).size(), 54u + 96000u * 6u);
}

// Refusals name the reason on one line and write nothing.
TEST_F(WindowsTools, RefusalsSayWhyAndLeaveNothing) {
  fs::create_directories(dir_ / quor::testing::pathFromUtf8("Ordner é"));
  const std::string kit = path("kit é.quorkit");
  ASSERT_EQ(run({"quor-kit", "new", kit}).status, 0);
  // A second name for the same file. The paths differ, so comparing names would not show that this
  // output is also the input kit.
  fs::create_hard_link(dir_ / quor::testing::pathFromUtf8("kit é.quorkit"), dir_ / quor::testing::pathFromUtf8("link é.wav"));
  const std::u16string pipeName = u"\\\\.\\pipe\\quor-tools-" + quor::utf8ToUtf16(std::to_string(win32::GetCurrentProcessId()));
  // The pipe's name exists only while a handle to it is open, so this one stays open until all
  // cases have run.
  win32::HANDLE pipe = win32::CreateNamedPipeW(pipeName.c_str(), win32::PIPE_ACCESS_DUPLEX, 0, 4, 4096, 4096, 0, nullptr);
  ASSERT_NE(pipe, win32::invalidHandleValue());
  const std::string pipePath = quor::utf16ToUtf8(pipeName.c_str(), pipeName.size());
  struct Case {
    std::vector<std::string> arguments;
    std::string says;
  };
  const Case cases[] = {
      {{"quor-kit", "info", path("Ordner é")}, path("Ordner é") + " is a folder, not a file"},
      {{"quor-kit", "info", path("nichts ö.quorkit")}, "cannot open " + path("nichts ö.quorkit") + ": No such file or directory"},
      {{"quor-kit", "info", "NUL"}, "NUL is a device, not a regular file"},
      {{"quor-kit", "info", pipePath}, pipePath + " is a named pipe, not a regular file"},
      {{"quor-kit", "new", "NUL"}, "cannot write NUL: it is a device"},
      {{"quor-render", "-q", "-m", kModule, "-k", kit, "-o", path("link é.wav")},
       "cannot write " + path("link é.wav") + ": it is also an input of this run"},
      {{"quor-render", "-q", "-m", kModule, "-o", path("kein Ordner/x.wav")},
       "cannot write " + path("kein Ordner/x.wav") + ": No such file or directory"},
      {{"quor-render", "-q", "-m", kModule, "-o", path("x ä.flac")}, "FLAC output is not written yet"},
  };
  for (const Case& c : cases) {
    const RunResult result = run(c.arguments);
    EXPECT_NE(result.status, 0) << c.says << ": " << result.output;
    EXPECT_NE(result.output.find(c.says), std::string::npos) << result.output;
    EXPECT_LE(lines(result.output), 2) << result.output;
  }
  win32::CloseHandle(pipe);
  EXPECT_TRUE(quor::testing::noTemporaries(dir_));
  // The listing is not recursive, and an output or folder created by a refused run would make it
  // more than three.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 3) << "the kit, its link and the folder";
}

// The module and each tool carry version information (what Explorer's
// Details tab shows).
TEST_F(WindowsTools, TheModuleAndTheToolsCarryVersionInformation) {
  const struct {
    std::string path;
    std::string name;
  } files[] = {{std::string(QUOR_TOOLS_DIR) + "/quor-render.exe", "quor-render.exe"},
               {std::string(QUOR_TOOLS_DIR) + "/quor-kit.exe", "quor-kit.exe"},
               {QUOR_MODULE_PATH, "QuorSampler16.vst3"}};
  for (const auto& entry : files) {
    SCOPED_TRACE(entry.name);
    const std::u16string file = windowsPath(entry.path);
    win32::DWORD ignored = 0;
    // A size of 0 means that the file has no version information to read.
    const win32::DWORD size = win32::GetFileVersionInfoSizeW(file.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<std::uint8_t> block(size);
    ASSERT_TRUE(win32::GetFileVersionInfoW(file.c_str(), 0, size, block.data()));
    // VerQueryValueW returns a pointer into block, so the text is copied out as a string. A key
    // that is not found gives an empty string, which fails the comparisons below.
    const auto value = [&](const char* key) {
      void* text = nullptr;
      win32::UINT length = 0;
      const std::u16string path = u"\\StringFileInfo\\040904b0\\" + quor::utf8ToUtf16(key);
      if (!win32::VerQueryValueW(block.data(), path.c_str(), &text, &length) || !text) return std::string();
      return quor::utf16ToUtf8(static_cast<const char16_t*>(text), length);
    };
    EXPECT_EQ(value("ProductName"), "Quor Sampler 16");
    EXPECT_EQ(value("CompanyName"), "Quor Audio");
    EXPECT_EQ(value("ProductVersion"), QUOR_VERSION);
    EXPECT_EQ(value("FileVersion"), QUOR_VERSION);
    EXPECT_EQ(value("OriginalFilename"), entry.name);
  }
}

// A temporary file of the save's pattern that is more than a day old is
// removed by the next save in its folder.
TEST_F(WindowsTools, StaleSaveTemporariesAreRemoved) {
  const fs::path stale = dir_ / "~quor-save-4242-0.tmp";
  const fs::path fresh = dir_ / "~quor-save-4242-1.tmp";
  // The temporary stream closes at the end of the statement, so the write is finished before the
  // file's time is set back; a later write would make it recent again.
  std::ofstream(stale) << "x";
  std::ofstream(fresh) << "x";
  fs::last_write_time(stale, fs::file_time_type::clock::now() - std::chrono::hours(48));
  ASSERT_EQ(run({"quor-kit", "new", path("again.quorkit")}).status, 0);
  EXPECT_FALSE(fs::exists(stale));
  // Both names fit the same pattern, so this shows that age decides and not the name alone.
  EXPECT_TRUE(fs::exists(fresh));
}

}  // namespace
