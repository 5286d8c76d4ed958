// .zip archives: the central directory at the end of the archive lists the entries; the first
// one whose name ends in an extension that the emulator opens is unpacked (stored, or deflated)
// and opened as if it were that file.
#include <cstring>
#include <new>
#include <vector>

#include "data/crc32.h"
#include "media/inflate.h"
#include "media/media.h"

namespace {

constexpr uint32_t END_SIGNATURE = 0x06054B50;        // end of central directory record
constexpr uint32_t CENTRAL_SIGNATURE = 0x02014B50;    // one central directory entry
constexpr uint32_t LOCAL_SIGNATURE = 0x04034B50;      // the header in front of an entry's data
constexpr size_t END_SIZE = 22;
constexpr size_t CENTRAL_SIZE = 46;
constexpr size_t LOCAL_SIZE = 30;
constexpr size_t MAX_COMMENT = 0xFFFF;                // the archive comment after the end record
constexpr uint16_t FLAG_ENCRYPTED = 0x0001;
constexpr uint16_t METHOD_STORED = 0;
constexpr uint16_t METHOD_DEFLATED = 8;

constexpr char DAMAGED[] = "ZIP file damaged";

uint16_t read_u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t read_u32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16)) | static_cast<uint32_t>(p[3]) << 24;
}

struct Entry {
  const uint8_t* name;
  size_t name_length;
  FileType type;
  uint16_t flags;
  uint16_t method;
  uint32_t crc;
  uint32_t packed_size;
  uint32_t size;
  uint32_t local_offset;
};

// The end record: the last signature from which a whole record fits before the end.
bool find_end(const uint8_t* data, size_t size, size_t& at) {
  if (size < END_SIZE) return false;
  const size_t lowest = size - END_SIZE > MAX_COMMENT ? size - END_SIZE - MAX_COMMENT : 0;
  for (size_t i = size - END_SIZE + 1; i-- > lowest;) {
    if (read_u32(data + i) != END_SIGNATURE) continue;
    if (i + END_SIZE + read_u16(data + i + 20) > size) continue;  // its comment would overrun
    at = i;
    return true;
  }
  return false;
}

enum class Search { found, none, damaged };

// Walks the central directory for the first entry of a known type that is not itself an
// archive. Every field is checked against the archive's bounds before it is used.
Search find_entry(const uint8_t* data, size_t size, Entry& entry) {
  size_t end = 0;
  if (!find_end(data, size, end)) return Search::damaged;
  const uint16_t count = read_u16(data + end + 10);
  const uint32_t directory_size = read_u32(data + end + 12);
  const uint32_t directory_offset = read_u32(data + end + 16);
  if (directory_offset > end || directory_size > end - directory_offset) return Search::damaged;
  size_t at = directory_offset;
  const size_t directory_end = directory_offset + directory_size;
  for (uint32_t i = 0; i < count; ++i) {
    if (directory_end - at < CENTRAL_SIZE || read_u32(data + at) != CENTRAL_SIGNATURE) return Search::damaged;
    const uint8_t* c = data + at;
    const size_t name_length = read_u16(c + 28);
    const size_t record = CENTRAL_SIZE + name_length + read_u16(c + 30) + read_u16(c + 32);
    if (directory_end - at < record) return Search::damaged;
    FileType type;
    if (file_type_of(reinterpret_cast<const char*>(c + CENTRAL_SIZE), name_length, type) && type != FileType::zip) {
      entry = {c + CENTRAL_SIZE, name_length, type, read_u16(c + 8), read_u16(c + 10), read_u32(c + 16),
               read_u32(c + 20), read_u32(c + 24), read_u32(c + 42)};
      return Search::found;
    }
    at += record;
  }
  return Search::none;
}

// The entry's packed bytes, found through its local header (whose name and extra field may
// differ in length from the central directory's).
const uint8_t* packed_data(const uint8_t* data, size_t size, const Entry& entry) {
  const size_t at = entry.local_offset;
  if (at > size || size - at < LOCAL_SIZE || read_u32(data + at) != LOCAL_SIGNATURE) return nullptr;
  const size_t start = at + LOCAL_SIZE + read_u16(data + at + 26) + read_u16(data + at + 28);
  if (start > size || size - start < entry.packed_size) return nullptr;
  return data + start;
}


}  // namespace

LoadResult zip_load_bytes(Machine& m, const uint8_t* data, size_t size, InflateJobs* jobs) {
  Entry entry{};
  switch (find_entry(data, size, entry)) {
    case Search::damaged: return LoadResult::refused(DAMAGED);
    case Search::none: return LoadResult::refused("no tape, snapshot or screen file in ZIP file");
    case Search::found: break;
  }
  if (entry.flags & FLAG_ENCRYPTED) return LoadResult::refused("encrypted ZIP file");
  if (entry.method != METHOD_STORED && entry.method != METHOD_DEFLATED)
    return LoadResult::refused("unsupported compression in ZIP file");
  // Refused on the size the directory gives, before anything is unpacked; an entry that turns
  // out longer than that while inflating is damaged.
  if (entry.size > ZIP_MAX_ENTRY_SIZE) return LoadResult::refused("file in ZIP file larger than 16 MB");
  const uint8_t* packed = packed_data(data, size, entry);
  if (!packed || (entry.method == METHOD_STORED && entry.packed_size != entry.size))
    return LoadResult::refused(DAMAGED);
  std::vector<uint8_t> bytes;
  Inflated inflated = Inflated::ok;
  try {
    if (entry.method == METHOD_STORED) {
      bytes.assign(packed, packed + entry.size);
    } else {
      bytes.reserve(entry.size);
      inflated = inflate_data(InflateFormat::raw, packed, entry.packed_size, entry.size, bytes, jobs);
    }
  } catch (const std::bad_alloc&) {
    return LoadResult::refused("out of memory");
  }
  switch (inflated) {
    case Inflated::ok: break;
    case Inflated::waiting: return {};  // opened again once the page has inflated it
    case Inflated::unavailable: return LoadResult::refused("compressed ZIP files cannot be opened here");
    // An entry that inflates to more than its directory entry says is damaged too.
    case Inflated::damaged:
    case Inflated::too_large: return LoadResult::refused(DAMAGED);
  }
  if (bytes.size() != entry.size) return LoadResult::refused(DAMAGED);
  if (crc32_of(bytes.data(), bytes.size()) != entry.crc) return LoadResult::refused(DAMAGED);
  return load_file_type(m, entry.type, bytes.data(), bytes.size(), jobs);
}
