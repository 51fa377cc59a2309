/*
 * Installs a streambuf on std::cout that hands every character and block straight to C stdio, so
 * buffering stays stdio's, and records in its error field the errno of the first failed putc,
 * fwrite or fflush. The constructor first puts /dev/null on any missing standard stream, and
 * finish() and intact() flush and then read that record.
 */
#include "mdplab/process/checkedOutput.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace mdplab::process {

namespace {

// The instance intact() asks; while it is null, intact() reports true.
CheckedOutput* live = nullptr;

// Opens /dev/null on the standard stream `fd` if the program was started
// without it; whether it was missing.
bool fillIfClosed(int fd, int mode) {
  // Only a failure with EBADF means the descriptor is closed; any other result leaves it alone.
  if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) return false;
  const int opened = open("/dev/null", mode);
  // open takes the lowest free number, which is usually fd itself; otherwise the file is moved
  // onto fd.
  if (opened >= 0 && opened != fd) {
    dup2(opened, fd);
    close(opened);
  }
  return true;
}

}  // namespace

CheckedOutput::CheckedOutput(const char* program) : program_(program), saved_(std::cout.rdbuf(&buffer_)) {
  fillIfClosed(STDIN_FILENO, O_RDONLY);
  if (fillIfClosed(STDOUT_FILENO, O_WRONLY)) buffer_.error = EBADF;
  fillIfClosed(STDERR_FILENO, O_WRONLY);
  live = this;
}

CheckedOutput::~CheckedOutput() {
  live = nullptr;
  std::cout.rdbuf(saved_);
}

int CheckedOutput::flushedError() {
  std::cout.flush();
  errno = 0;
  // errno is cleared first so that a failed flush that sets none is kept as EIO; a failure already
  // recorded stays.
  if (std::fflush(stdout) != 0 && buffer_.error == 0) buffer_.error = errno != 0 ? errno : EIO;
  // A failure whose reason is gone (a write through C stdio, say).
  if (buffer_.error == 0 && (std::ferror(stdout) || std::cout.bad())) buffer_.error = EIO;
  return buffer_.error;
}

bool CheckedOutput::intact() { return live == nullptr || live->flushedError() == 0; }

int CheckedOutput::finish(int status) {
  if (flushedError() == 0) return status;
  std::cerr << program_ << ": cannot write output: " << std::strerror(buffer_.error) << "\n";
  return 1;
}

void CheckedOutput::Buffer::failed() {
  if (error == 0) error = errno != 0 ? errno : EIO;
}

CheckedOutput::Buffer::int_type CheckedOutput::Buffer::overflow(int_type c) {
  // An eof argument asks for no character to be written, so it succeeds without writing.
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  errno = 0;
  if (std::putc(traits_type::to_char_type(c), stdout) == EOF) {
    failed();
    return traits_type::eof();
  }
  return c;
}

std::streamsize CheckedOutput::Buffer::xsputn(const char* text, std::streamsize count) {
  errno = 0;
  // A short count tells the stream the write failed, so it sets badbit.
  const auto written = static_cast<std::streamsize>(std::fwrite(text, 1, static_cast<std::size_t>(count), stdout));
  if (written < count) failed();
  return written;
}

int CheckedOutput::Buffer::sync() {
  errno = 0;
  if (std::fflush(stdout) == 0) return 0;
  failed();
  return -1;
}

}  // namespace mdplab::process
