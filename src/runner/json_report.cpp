// The runner's JSON report: what the run did and the machine as it was left, written with
// nlohmann::json so that every string is escaped as JSON wants.
#include "runner/json_report.h"

#include <cstdio>

#include "cpu/cpu_state.h"
#include "machine/model.h"
#include "shell/shell_state.h"

#ifdef TOLLVANE_HAVE_JSON
#include <nlohmann/json.hpp>

namespace {

nlohmann::ordered_json registers() {
  const CpuState& cpu = machine.cpu;
  return {
      {"af", cpu.af}, {"bc", cpu.bc}, {"de", cpu.de}, {"hl", cpu.hl},
      {"ix", cpu.ix}, {"iy", cpu.iy}, {"sp", cpu.sp}, {"pc", cpu.pc},
      {"af_alt", cpu.af_alt}, {"bc_alt", cpu.bc_alt}, {"de_alt", cpu.de_alt}, {"hl_alt", cpu.hl_alt},
      {"i", cpu.i}, {"r", cpu.r},
  };
}

nlohmann::ordered_json interrupts() {
  const uint8_t iff = machine.cpu.iff;
  return {
      {"iff1", (iff & IFF1_BIT) != 0},
      {"iff2", (iff & IFF2_BIT) != 0},
      {"mode", (iff & IM_BITS) >> 1},
      {"halted", (iff & HALTED) != 0},
  };
}

}  // namespace

bool json_report_write(const char* path, const RunReport& report, std::string& error) {
  nlohmann::ordered_json json = {
      {"model", model_name(machine.model)},
      {"frames", report.frames},
      {"stop", report.stop},
      {"registers", registers()},
      {"interrupts", interrupts()},
      {"border", machine.border_colour},
      {"screen", report.screen},
      {"messages", report.messages},
      {"exit_status", report.exit_status},
  };
  // Text off the screen is UTF-8 already; replace rather than fail on anything else.
  const std::string text = json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  const bool to_stdout = std::string(path) == "-";
  std::FILE* file = to_stdout ? stdout : std::fopen(path, "wb");
  if (!file) {
    error = std::string("cannot write ") + path;
    return false;
  }
  bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  ok = (to_stdout ? std::fflush(file) == 0 : std::fclose(file) == 0) && ok;
  if (!ok) error = std::string("cannot write ") + path;
  return ok;
}

#else

bool json_report_write(const char*, const RunReport&, std::string& error) {
  error = "this build has no JSON support (nlohmann-json was not found when it was built)";
  return false;
}

#endif
