// The two machines the programs run, the 48K and the 128K: the 128K's ROMs found at start-up,
// F3's switch from one to the other, and the window titles, which name the 128K while it runs.
#include <cstdio>
#include <string>

#include "machine/paging.h"
#include "media/tape.h"
#include "shell/host.h"
#include "shell/rom_files.h"
#include "shell/shell.h"
#include "shell/shell_state.h"

std::string shell_title(const char* state) {
  if (machine.model != Model::Spectrum128) return state ? std::string("tollvane (") + state + ")" : "tollvane";
  // Without its own ROMs the 128K runs the 48K ROM's BASIC in both ROM slots; the plain title
  // says so, as the 128 menu the user may expect never comes.
  if (!state && !machine.has_rom128) state = "48 BASIC";
  return state ? std::string("tollvane 128K (") + state + ")" : "tollvane 128K";
}

void shell_set_title(const char* state) { host_set_title(shell_title(state).c_str()); }

namespace {

void use_rom128(const uint8_t (&rom0)[ROM_SIZE], const uint8_t (&rom1)[ROM_SIZE]) {
  rom128_set(machine, rom0, rom1);
  std::snprintf(app.shell.rom128_label, sizeof app.shell.rom128_label, "%s", rom128_name().c_str());
}

}  // namespace

bool shell_find_rom128(const char* path, std::string& error) {
  uint8_t rom0[ROM_SIZE];
  uint8_t rom1[ROM_SIZE];
  if (!rom128_load(path, rom0, rom1, error)) return !path;  // none found is no failure
  use_rom128(rom0, rom1);
  return true;
}

bool shell_find_rom128_in_folder(const std::string& folder, std::string& error) {
  uint8_t rom0[ROM_SIZE];
  uint8_t rom1[ROM_SIZE];
  if (!rom128_load_from_folder(folder, rom0, rom1, error)) return false;
  use_rom128(rom0, rom1);
  return true;
}

const char* shell_rom_label() {
  const ShellState& shell = app.shell;
  if (machine.model == Model::Spectrum128 && machine.has_rom128 && shell.rom128_label[0]) return shell.rom128_label;
  return shell.rom_label;
}

void shell_switch_model() {
  const Model next = machine.model == Model::Spectrum128 ? Model::Spectrum48 : Model::Spectrum128;
  machine_set_model(machine, next);
  app.shell.rom_title_shown = 0;  // the title names the new model at once
  // A tape that is loading keeps its own title, which its next batch writes with the new model.
  if (!tape_unpaced(machine)) shell_show_status();
}
