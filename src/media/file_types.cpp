// The extension table: which loader takes which file.
#include "media/media.h"

#include <cstring>

#include "media/media.h"

namespace {

// Four characters and the terminating null; only the first four bytes are ever compared.
struct Extension {
  char text[5];
  FileType type;
};

// All lower case or all upper case; the digits of .z80 have no case.
constexpr Extension EXTENSIONS[] = {
    {".z80", FileType::z80}, {".Z80", FileType::z80}, {".tap", FileType::tap}, {".TAP", FileType::tap},
    {".tzx", FileType::tzx}, {".TZX", FileType::tzx}, {".sna", FileType::sna}, {".SNA", FileType::sna},
    {".scr", FileType::scr}, {".SCR", FileType::scr}, {".zip", FileType::zip}, {".ZIP", FileType::zip},
};

}  // namespace

// Compares the last four bytes of the name with each table entry in turn, so a mixed-case
// extension such as ".Tap" matches none. For "game.tap" (length 8), last_four points at index 4. A
// name of exactly four bytes, such as ".tap" alone, is refused before any comparison.
bool file_type_of(const char* name, size_t length, FileType& type) {
  if (length <= 4) return false;
  const char* last_four = name + length - 4;
  for (const Extension& extension : EXTENSIONS) {
    if (std::memcmp(last_four, extension.text, 4) != 0) continue;
    type = extension.type;
    return true;
  }
  return false;
}

// Each FileType case returns its loader's result; the refusal after the switch covers a value
// outside the enum.
LoadResult load_file_type(Machine& m, FileType type, const uint8_t* data, size_t size, InflateJobs* jobs) {
  switch (type) {
    case FileType::z80: return snapshot_load_bytes(m, data, size);
    case FileType::tap: return tape_load_bytes(m, data, size, false, jobs);
    case FileType::tzx: return tape_load_bytes(m, data, size, true, jobs);
    case FileType::sna: return sna_load_bytes(m, data, size);
    case FileType::scr: return screen_load_bytes(m, data, size);
    case FileType::zip: return zip_load_bytes(m, data, size, jobs);
  }
  return LoadResult::refused("unsupported file type");
}

LoadResult media_load_bytes(Machine& m, const char* name, const uint8_t* data, size_t size,
                            InflateJobs* jobs) {
  const size_t length = std::strlen(name);
  // This length check runs before file_type_of, which refuses short names too, so that a name too
  // short to hold an extension gets its own message.
  if (length <= 4) return LoadResult::refused("unknown file type");
  FileType type;
  if (!file_type_of(name, length, type)) return LoadResult::refused("unsupported file type");
  return load_file_type(m, type, data, size, jobs);
}
