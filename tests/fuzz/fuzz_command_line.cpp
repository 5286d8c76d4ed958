// Fuzz target: splitting any command line in place. Every recorded argument must lie inside
// the line, end within it, and hold no quote characters; at most five are recorded.
#include <cstring>
#include <memory>

#include "fuzz_support.h"
#include "shell/shell.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The process command line is a NUL-terminated string: the input up to its first NUL.
  const size_t length = strnlen(reinterpret_cast<const char*>(data), size);
  std::unique_ptr<char[]> line(new char[length + 1]);
  std::memcpy(line.get(), data, length);
  line[length] = '\0';
  const bool blank = std::strspn(line.get(), " ") == length;
  // Exactly as many slots as may be recorded, so that a sixth store is caught.
  std::unique_ptr<char*[]> argv(new char*[COMMAND_LINE_MAX_ARGS]);
  const int argc = split_command_line(line.get(), argv.get());

  FUZZ_CHECK(argc >= 0 && argc <= COMMAND_LINE_MAX_ARGS);
  const char* begin = line.get();
  const char* end = line.get() + length;  // the terminating NUL
  const char* previous_end = begin;
  for (int i = 0; i < argc; ++i) {
    FUZZ_CHECK(argv[i] >= previous_end && argv[i] <= end);
    const size_t arg_length = strnlen(argv[i], static_cast<size_t>(end - argv[i]) + 1);
    FUZZ_CHECK(argv[i] + arg_length <= end);
    FUZZ_CHECK(std::memchr(argv[i], '"', arg_length) == nullptr);
    previous_end = argv[i] + arg_length;
  }
  // A line with no character other than spaces has no arguments; any other has at least one.
  FUZZ_CHECK(blank == (argc == 0));
  return 0;
}
