#pragma once
// Runs a built program as a child process: arguments, text on its standard
// input, and back its standard output, standard error and how it ended.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

struct ProgramResult {
  std::string out;
  std::string err;
  int exitStatus = -1;  // -1 when a signal ended it
  int signal = 0;       // the signal that ended it, or 0
};

namespace detail {

inline std::string makeTempFile(const std::string& contents) {
  char path[] = "/tmp/cli_testXXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  if (!contents.empty() && write(fd, contents.data(), contents.size()) != static_cast<ssize_t>(contents.size()))
    throw std::runtime_error("writing a temporary file failed");
  close(fd);
  return path;
}

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// In the child: files on the three standard streams (standard output closed
// for a negative `out`), Ctrl-C at its default
// (a parent shell may have started us with it ignored), then the program.
[[noreturn]] inline void execChild(const std::string& program, const std::vector<std::string>& arguments, int in,
                                   int out, int err) {
  dup2(in, 0);
  if (out >= 0) dup2(out, 1);
  else close(1);
  dup2(err, 2);
  signal(SIGINT, SIG_DFL);
  std::vector<std::string> words{program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  _exit(127);
}

inline void fillStatus(ProgramResult& result, int status) {
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
}

// Runs the program to its end with the given descriptor as standard input
// and standard output a fresh file (read back into out) or the given file.
inline ProgramResult runWithInput(const std::string& program, const std::vector<std::string>& arguments, int in,
                                  const std::string& outTarget = "") {
  const std::string outPath = outTarget.empty() ? detail::makeTempFile("") : outTarget;
  const std::string errPath = detail::makeTempFile("");
  const pid_t pid = fork();
  if (pid == 0)
    detail::execChild(program, arguments, in, open(outPath.c_str(), O_WRONLY), open(errPath.c_str(), O_WRONLY));
  int status = 0;
  waitpid(pid, &status, 0);
  ProgramResult result;
  detail::fillStatus(result, status);
  if (outTarget.empty()) {
    result.out = detail::slurp(outPath);
    std::remove(outPath.c_str());
  }
  result.err = detail::slurp(errPath);
  std::remove(errPath.c_str());
  return result;
}

}  // namespace detail

inline ProgramResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                                const std::string& input = "") {
  const std::string inPath = detail::makeTempFile(input);
  const int in = open(inPath.c_str(), O_RDONLY);
  ProgramResult result = detail::runWithInput(program, arguments, in);
  close(in);
  std::remove(inPath.c_str());
  return result;
}

// As runProgram, with standard output the given file (/dev/full, say) and
// standard input the given one (a directory, say; by default no input).
inline ProgramResult runProgramWith(const std::string& program, const std::vector<std::string>& arguments,
                                    const std::string& outTarget, const std::string& inTarget = "/dev/null") {
  const int in = open(inTarget.c_str(), O_RDONLY);
  ProgramResult result = detail::runWithInput(program, arguments, in, outTarget);
  close(in);
  return result;
}

// As runProgram, with standard output closed (started with `>&-`).
inline ProgramResult runProgramWithoutOutput(const std::string& program, const std::vector<std::string>& arguments) {
  const std::string errPath = detail::makeTempFile("");
  const pid_t pid = fork();
  if (pid == 0) detail::execChild(program, arguments, open("/dev/null", O_RDONLY), -1, open(errPath.c_str(), O_WRONLY));
  int status = 0;
  waitpid(pid, &status, 0);
  ProgramResult result;
  detail::fillStatus(result, status);
  result.err = detail::slurp(errPath);
  std::remove(errPath.c_str());
  return result;
}

// As runProgram, with standard input a terminal (a pseudo-terminal whose
// typed-ahead lines are the input, then an end-of-file character).
inline ProgramResult runProgramOnTerminal(const std::string& program, const std::vector<std::string>& arguments,
                                          const std::string& input) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) throw std::runtime_error("no pseudo-terminal");
  const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
  const std::string typed = input + "\x04";
  if (write(master, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size()))
    throw std::runtime_error("writing to the pseudo-terminal failed");
  ProgramResult result = detail::runWithInput(program, arguments, terminal);
  close(terminal);
  close(master);
  return result;
}

// A program left running, its standard output read through a pipe while it
// runs, so that a test can act at a chosen moment (send Ctrl-C, say).
class RunningProgram {
 public:
  RunningProgram(const std::string& program, const std::vector<std::string>& arguments) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
    errPath_ = detail::makeTempFile("");
    pid_ = fork();
    if (pid_ == 0) {
      close(pipeFds[0]);
      detail::execChild(program, arguments, open("/dev/null", O_RDONLY), pipeFds[1], open(errPath_.c_str(), O_WRONLY));
    }
    close(pipeFds[1]);
    out_ = pipeFds[0];
  }
  ~RunningProgram() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(out_);
    std::remove(errPath_.c_str());
  }
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  // Reads standard output until it holds the text; false when the program
  // closed its output or the time ran out first.
  bool readUntil(const std::string& text, std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (output_.find(text) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd fd{out_, POLLIN, 0};
      if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) return false;
      char buffer[4096];
      const ssize_t n = read(out_, buffer, sizeof buffer);
      if (n <= 0) return false;
      output_.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  }

  void interrupt() const { kill(pid_, SIGINT); }
  void signal(int number) const { kill(pid_, number); }

  // Waits for the end, reading the rest of the output; a program still
  // running after the limit is killed (and shows as ended by SIGKILL).
  ProgramResult wait(std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd fd{out_, POLLIN, 0};
      if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
        kill(pid_, SIGKILL);
        break;
      }
      char buffer[4096];
      const ssize_t n = read(out_, buffer, sizeof buffer);
      if (n <= 0) break;
      output_.append(buffer, static_cast<std::size_t>(n));
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    ProgramResult result;
    detail::fillStatus(result, status);
    result.out = output_;
    result.err = detail::slurp(errPath_);
    return result;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string errPath_;
  std::string output_;
};
