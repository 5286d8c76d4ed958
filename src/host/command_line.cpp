// Splitting the process command line into arguments, in place: only spaces separate, double
// quotes group (and may open and close anywhere inside an argument), backslashes mean nothing.
#include "host/shell.h"

int split_command_line(char* line, char** argv) {
  int argc = 0;
  bool at_start = true;
  bool in_quotes = false;
  char* read = line;
  char* write = line;  // never ahead of read
  while (*read != '\0') {
    char c = *read;
    if (at_start) {
      if (c == ' ') {
        ++read;
        continue;
      }
      // A sixth or later argument is still split, but not recorded.
      if (argc < COMMAND_LINE_MAX_ARGS) argv[argc++] = write;
      at_start = false;
    }
    if (in_quotes) {
      if (c == '"') {
        in_quotes = false;
      } else {
        *write++ = c;
      }
    } else if (c == ' ') {
      // End the argument. The NUL may land on this very space, so the space is skipped here as
      // a separator rather than read again.
      *write++ = '\0';
      at_start = true;
    } else if (c == '"') {
      in_quotes = true;
    } else {
      *write++ = c;
    }
    ++read;
  }
  *write = '\0';
  return argc;
}
