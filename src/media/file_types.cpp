// The extension table: which loader takes which file.
#include "media/file_types.h"

#include <cstring>

#include "media/media.h"

namespace {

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

void load_file_type(FileType type, const uint8_t* data, size_t size) {
  switch (type) {
    case FileType::z80: snapshot_load_bytes(data, size); return;
    case FileType::tap: tape_load_bytes(data, size, false); return;
    case FileType::tzx: tape_load_bytes(data, size, true); return;
    case FileType::sna: sna_load_bytes(data, size); return;
    case FileType::scr: screen_load_bytes(data, size); return;
    case FileType::zip: zip_load_bytes(data, size); return;
  }
}
