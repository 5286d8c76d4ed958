// The headless runner's report as one JSON object, for test scripts to read.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct RunReport {
  uint32_t frames = 0;         // whole frames run
  const char* stop = "frames";  // why the run stopped: "frames", "text" or "pc"
  std::vector<std::string> screen;    // the 24 rows as text
  std::vector<std::string> messages;  // every error message shown, in order
  int exit_status = 0;
};

// The report with the model, the processor's registers, interrupt state and border taken from
// the machine as it stands. "-" writes to standard output. False with a message when it cannot be written.
bool json_report_write(const char* path, const RunReport& report, std::string& error);
