// .zip archives: which entry is opened, stored and deflated entries, and damaged, hostile and
// unsupported archives, each refused with the machine left as it was.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "machine/memory.h"
#include "machine/machine.h"
#include "media/media.h"
#include "media_test_files.h"
#include "screen_text.h"
#include "test_support.h"

namespace {

using Strings = std::vector<std::string>;

constexpr uint16_t STORED = 0;
constexpr uint16_t DEFLATED = 8;

struct ZipEntry {
  std::string name;
  Bytes data;
  uint16_t method = DEFLATED;
};

// Where the builder put things, so that a test can damage them.
struct Archive {
  Bytes bytes;
  std::vector<size_t> local;    // each entry's local header
  std::vector<size_t> central;  // each entry's central directory record
  size_t end = 0;               // the end of central directory record
};

Bytes raw_deflate(const Bytes& data) {
  z_stream stream{};
  EXPECT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  Bytes out(deflateBound(&stream, static_cast<uLong>(data.size())));
  stream.next_in = const_cast<Bytef*>(data.data());
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

uint32_t crc_of(const Bytes& data) {
  return static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), data.data(), static_cast<uInt>(data.size())));
}

void put_u16(Bytes& bytes, size_t at, uint32_t value) {
  bytes[at] = static_cast<uint8_t>(value);
  bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}
void put_u32(Bytes& bytes, size_t at, uint32_t value) {
  put_u16(bytes, at, value);
  put_u16(bytes, at + 2, value >> 16);
}

// An archive as zip tools write one: local headers with the data, the central directory, the
// end record with an optional comment.
Archive zip_archive(const std::vector<ZipEntry>& entries, const std::string& comment = "") {
  Archive archive;
  Bytes& out = archive.bytes;
  std::vector<Bytes> packed;
  for (const ZipEntry& entry : entries) {
    packed.push_back(entry.method == DEFLATED ? raw_deflate(entry.data) : entry.data);
    archive.local.push_back(out.size());
    append_u32(out, 0x04034B50);
    append_u16(out, 20);  // version needed
    append_u16(out, 0);   // flags
    append_u16(out, entry.method);
    append_u32(out, 0);   // time and date
    append_u32(out, crc_of(entry.data));
    append_u32(out, static_cast<uint32_t>(packed.back().size()));
    append_u32(out, static_cast<uint32_t>(entry.data.size()));
    append_u16(out, static_cast<uint32_t>(entry.name.size()));
    append_u16(out, 4);   // an extra field the central directory does not repeat
    append(out, Bytes(entry.name.begin(), entry.name.end()));
    append(out, {0xFE, 0xCA, 0x00, 0x00});
    append(out, packed.back());
  }
  const size_t directory = out.size();
  for (size_t i = 0; i < entries.size(); ++i) {
    const ZipEntry& entry = entries[i];
    archive.central.push_back(out.size());
    append_u32(out, 0x02014B50);
    append_u16(out, 20);  // made by
    append_u16(out, 20);  // version needed
    append_u16(out, 0);   // flags
    append_u16(out, entry.method);
    append_u32(out, 0);
    append_u32(out, crc_of(entry.data));
    append_u32(out, static_cast<uint32_t>(packed[i].size()));
    append_u32(out, static_cast<uint32_t>(entry.data.size()));
    append_u16(out, static_cast<uint32_t>(entry.name.size()));
    append_u16(out, 0);   // extra
    append_u16(out, 0);   // comment
    append_u16(out, 0);   // disk
    append_u16(out, 0);   // internal attributes
    append_u32(out, 0);   // external attributes
    append_u32(out, static_cast<uint32_t>(archive.local[i]));
    append(out, Bytes(entry.name.begin(), entry.name.end()));
  }
  archive.end = out.size();
  append_u32(out, 0x06054B50);
  append_u16(out, 0);
  append_u16(out, 0);
  append_u16(out, static_cast<uint32_t>(entries.size()));
  append_u16(out, static_cast<uint32_t>(entries.size()));
  append_u32(out, static_cast<uint32_t>(archive.end - directory));
  append_u32(out, static_cast<uint32_t>(directory));
  append_u16(out, static_cast<uint32_t>(comment.size()));
  append(out, Bytes(comment.begin(), comment.end()));
  return archive;
}

// A version-1 .z80 snapshot whose program counter tells which file was opened.
Bytes z80_with_pc(uint16_t pc) {
  Bytes file(30, 0);
  file[6] = static_cast<uint8_t>(pc);
  file[7] = static_cast<uint8_t>(pc >> 8);
  append(file, Bytes(49152, 0x11));
  return file;
}

void start_machine() {
  clear_machine();
  std::memset(machine.memory + 0x4000, 0x77, 0xC000);
  machine.cpu.pc = 0x8000;
}

void expect_machine_as_it_was(const std::string& label) {
  EXPECT_EQ(machine.cpu.pc, 0x8000) << label;
  EXPECT_EQ(machine.memory[0x4000], 0x77) << label;
  EXPECT_EQ(machine.memory[0xFFFF], 0x77) << label;
  EXPECT_EQ(app.shell.paused, 0) << label;
}

TEST(Zip, OpensTheFirstEntryOfAKnownType) {
  Bytes sna(SNA_FILE_SIZE, 0);
  sna[24] = 0x80;  // SP 0x8000, holding the program counter 0x5678
  sna[SNA_HEADER_SIZE + 0x4000] = 0x78;
  sna[SNA_HEADER_SIZE + 0x4001] = 0x56;
  const Bytes text{'h', 'e', 'l', 'l', 'o'};
  struct Case {
    std::string label;
    std::vector<ZipEntry> entries;
    uint16_t pc;
  };
  // Names that are not files of ours, folders, archives inside the archive and names with only
  // an extension are passed over; the order in the archive decides between the rest.
  const Case cases[] = {
      {"deflated", {{"game.z80", z80_with_pc(0x1234)}}, 0x1234},
      {"stored", {{"game.z80", z80_with_pc(0x1234), STORED}}, 0x1234},
      {"first of two",
       {{"readme.txt", text}, {"games/", {}, STORED}, {"inner.zip", text}, {".z80", z80_with_pc(1)},
        {"games/A.Z80", z80_with_pc(0x2345)}, {"b.z80", z80_with_pc(0x3456)}},
       0x2345},
      {"sna", {{"notes.Txt", text}, {"GAME.SNA", sna}}, 0x5678},
      {"mixed case is not ours", {{"game.Z80x", text}, {"game.Sna", sna}, {"x.sna", sna, STORED}}, 0x5678},
  };
  for (const Case& c : cases) {
    start_machine();
    const Bytes bytes = zip_archive(c.entries).bytes;
    show_load_result(zip_load_bytes(machine, bytes.data(), bytes.size()));
    EXPECT_EQ(headless_record().errors, Strings{}) << c.label;
    EXPECT_EQ(machine.cpu.pc, c.pc) << c.label;
  }

  // A screen inside an archive shows and pauses, as the file itself would; an archive comment
  // does not hide the end record.
  start_machine();
  Bytes screen(SCREEN_FILE_SIZE);
  for (size_t i = 0; i < screen.size(); ++i) screen[i] = static_cast<uint8_t>(i * 13);
  const Bytes with_screen = zip_archive({{"pic.scr", screen}}, std::string(300, 'c')).bytes;
  open_file_bytes("pics.ZIP", with_screen.data(), with_screen.size());
  EXPECT_EQ(headless_record().errors, Strings{});
  EXPECT_TRUE(std::equal(screen.begin(), screen.end(), machine.memory + 0x4000));
  EXPECT_EQ(app.shell.paused, 1);
  EXPECT_EQ(headless_record().titles.back(), "tollvane (Paused)");
}

TEST(Zip, RefusedArchivesLeaveTheMachineAsItWas) {
  const Bytes game = z80_with_pc(0x1234);
  const Archive good = zip_archive({{"readme.txt", {1, 2, 3}}, {"game.z80", game}});
  const size_t local = good.local[1];
  const size_t central = good.central[1];
  constexpr char DAMAGED[] = "ZIP file damaged";

  auto changed = [&](auto change) {
    Bytes bytes = good.bytes;
    change(bytes);
    return bytes;
  };
  struct Case {
    std::string label;
    Bytes bytes;
    std::string message;
  };
  const Case cases[] = {
      {"empty file", {}, DAMAGED},
      {"not an archive", game, DAMAGED},
      {"end record cut short", Bytes(good.bytes.begin(), good.bytes.end() - 1), DAMAGED},
      {"comment longer than the file", changed([&](Bytes& b) { put_u16(b, good.end + 20, 1); }), DAMAGED},
      {"directory past the end record", changed([&](Bytes& b) { put_u32(b, good.end + 16, 0xFFFFFFF0); }), DAMAGED},
      {"directory size too large", changed([&](Bytes& b) { put_u32(b, good.end + 12, 0x7FFFFFFF); }), DAMAGED},
      {"more entries than the directory holds",
       [&] {
         Archive short_directory = zip_archive({{"readme.txt", {1}}});
         put_u16(short_directory.bytes, short_directory.end + 10, 2);
         return short_directory.bytes;
       }(),
       DAMAGED},
      {"name running out of the directory", changed([&](Bytes& b) { put_u16(b, central + 28, 500); }), DAMAGED},
      {"bad directory signature", changed([&](Bytes& b) { b[good.central[0]] = 'Q'; }), DAMAGED},
      {"local header offset past the end", changed([&](Bytes& b) { put_u32(b, central + 42, 0xFFFFFFFF); }), DAMAGED},
      {"local header offset wrong", changed([&](Bytes& b) { put_u32(b, central + 42, 1); }), DAMAGED},
      {"packed size past the end", changed([&](Bytes& b) { put_u32(b, central + 20, 0x00FFFFFF); }), DAMAGED},
      {"checksum wrong", changed([&](Bytes& b) { b[central + 16] ^= 1; }), DAMAGED},
      {"deflate stream broken", changed([&](Bytes& b) { b[local + 30 + 8 + 4] ^= 0xFF; }), DAMAGED},
      {"unpacks to more than it says", changed([&](Bytes& b) { put_u32(b, central + 24, 49181); }), DAMAGED},
      {"unpacks to less than it says", changed([&](Bytes& b) { put_u32(b, central + 24, 49183); }), DAMAGED},
      {"stored sizes disagree",
       [&] {
         Archive stored = zip_archive({{"game.z80", game, STORED}});
         put_u32(stored.bytes, stored.central[0] + 24, 100);
         return stored.bytes;
       }(),
       DAMAGED},
      {"no file of ours", zip_archive({{"readme.txt", {1}}, {"inner.zip", {2}}, {"dir.z80/", {}, STORED}}).bytes,
       "no tape, snapshot or screen file in ZIP file"},
      {"no entries at all", zip_archive({}).bytes, "no tape, snapshot or screen file in ZIP file"},
      {"encrypted", changed([&](Bytes& b) { put_u16(b, central + 8, 1); }), "encrypted ZIP file"},
      {"bzip2", changed([&](Bytes& b) { put_u16(b, central + 10, 12); }), "unsupported compression in ZIP file"},
      {"larger than 16 MB", changed([&](Bytes& b) { put_u32(b, central + 24, ZIP_MAX_ENTRY_SIZE + 1); }),
       "file in ZIP file larger than 16 MB"},
      {"a broken file inside", zip_archive({{"bad.tzx", tzx_header(2, 0)}}).bytes,
       "TZX signature or version number invalid"},
  };
  for (const Case& c : cases) {
    start_machine();
    show_load_result(zip_load_bytes(machine, c.bytes.data(), c.bytes.size()));
    finish_tape_load();  // a tape inside plays up to its first stop, where its error shows
    EXPECT_EQ(headless_record().errors, Strings{c.message}) << c.label;
    if (c.label != "a broken file inside") expect_machine_as_it_was(c.label);
  }
}

// A small archive that unpacks to far more than it says is stopped as soon as the output passes
// the size the directory gives, not after unpacking all of it.
TEST(Zip, BombIsStoppedAtTheStatedSize) {
  const Bytes zeros(17u << 20, 0);  // 17 MB of zeros packs into about 17 KB
  Archive bomb = zip_archive({{"bomb.tap", zeros}});
  ASSERT_LT(bomb.bytes.size(), 100000u);
  EXPECT_EQ(bomb.bytes[bomb.central[0] + 24 + 2], 0x10) << "the directory gives the true 17 MB";
  start_machine();
  show_load_result(zip_load_bytes(machine, bomb.bytes.data(), bomb.bytes.size()));
  EXPECT_EQ(headless_record().errors, Strings{"file in ZIP file larger than 16 MB"});

  put_u32(bomb.bytes, bomb.central[0] + 24, 1000);  // now it claims 1000 bytes
  start_machine();
  show_load_result(zip_load_bytes(machine, bomb.bytes.data(), bomb.bytes.size()));
  EXPECT_EQ(headless_record().errors, Strings{"ZIP file damaged"});
  expect_machine_as_it_was("bomb");
}

// The headless runner given an archive: the tape inside loads and its program runs.
TEST(Zip, RunnerLoadsATapeFromAnArchive) {
  REQUIRE_ROM();
  const auto folder = test_folder();
  auto rom_block = [](const Bytes& body) {  // flag byte first, XOR checksum last
    Bytes out = body;
    uint8_t sum = 0;
    for (const uint8_t b : body) sum ^= b;
    out.push_back(sum);
    return tap_block(out);
  };
  // 10 PRINT "ZIPPED", as tokens (0xF5 is PRINT), saved with auto-start at line 10.
  const Bytes program{0x00, 0x0A, 0x0A, 0x00, 0xF5, '"', 'Z', 'I', 'P', 'P', 'E', 'D', '"', 0x0D};
  Bytes header{0x00, 0x00, 'z', 'i', 'p', 'p', 'e', 'd', ' ', ' ', ' ', ' '};
  append_u16(header, static_cast<uint32_t>(program.size()));
  append_u16(header, 10);
  append_u16(header, static_cast<uint32_t>(program.size()));
  Bytes data{0xFF};
  append(data, program);
  Bytes tape = rom_block(header);
  append(tape, rom_block(data));
  write_file(folder / "games.zip", zip_archive({{"info/readme.txt", {'h', 'i'}}, {"ZIPPED.TAP", tape}}).bytes);

  const std::string scr = (folder / "out.scr").string();
  const std::string command = std::string(TOLLVANE_BINARY_DIR) + "/tollvane-run --rom " + shared_path("roms/48.rom") +
                              " " + (folder / "games.zip").string() + " --frames 20 --fast --save-scr " + scr;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const Bytes screen = read_file(scr);
  ASSERT_EQ(screen.size(), 6912u);
  // Read the text with the ROM's character set.
  clear_machine();
  machine_reset(machine);
  std::copy(screen.begin(), screen.end(), machine.memory + 0x4000);
  EXPECT_EQ(trimmed(screen_row_text(1)), "Program: zipped");
  EXPECT_EQ(trimmed(screen_row_text(2)), "ZIPPED");
  EXPECT_EQ(trimmed(screen_row_text(23)), "0 OK, 10:1");
}

}  // namespace
