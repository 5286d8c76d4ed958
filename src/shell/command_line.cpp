// Splitting the process command line into arguments, in place: only spaces separate, double
// quotes group (and may open and close anywhere inside an argument), backslashes mean nothing.
// And taking the ROM's and the model's options out of the arguments the program was started with.
#include <cstring>

#include "shell/shell.h"

const char* take_rom_option(int argc, char** argv, std::vector<char*>& rest) {
  const char* rom_path = nullptr;
  rest.assign(argv, argv + 1);
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--rom") == 0 && i + 1 < argc) {
      rom_path = argv[++i];
    } else {
      rest.push_back(argv[i]);
    }
  }
  rest.push_back(nullptr);
  return rom_path;
}

bool take_shell_options(int argc, char** argv, std::vector<char*>& rest, ShellOptions& options, std::string& error) {
  error.clear();
  rest.assign(argv, argv + 1);
  for (int i = 1; i < argc; ++i) {
    const bool has_value = i + 1 < argc;
    if (std::strcmp(argv[i], "--rom") == 0 && has_value) {
      options.rom = argv[++i];
    } else if (std::strcmp(argv[i], "--rom128") == 0 && has_value) {
      options.rom128 = argv[++i];
    } else if (std::strcmp(argv[i], "--real-load") == 0) {
      options.real_load = true;
    } else if (std::strcmp(argv[i], "--machine") == 0) {
      const char* value = has_value ? argv[++i] : "";
      if (std::strcmp(value, "48") == 0) {
        options.model = Model::Spectrum48;
      } else if (std::strcmp(value, "128") == 0) {
        options.model = Model::Spectrum128;
      } else {
        error = std::string("--machine takes 48 or 128, not \"") + value + "\"";
        if (!has_value) error = "--machine takes 48 or 128";
        return false;
      }
    } else {
      rest.push_back(argv[i]);
    }
  }
  rest.push_back(nullptr);
  return true;
}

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
