// Fixtures for the 128K's tape tests, built from bytes: a tiny assembler with labels, a
// stand-in for the 128's ROM 0 (a menu that reads the keys from its interrupt and leaves on
// ENTER), and a 128K program on a tape made the way 128K games are distributed.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "media_test_files.h"
#include "test_support.h"

// Machine code with labels: jr() leaves a relative jump and word() an absolute address to be
// filled in when the code is finished.
struct Z80Code {
  uint16_t origin = 0;
  Bytes bytes;
  std::map<std::string, uint16_t> labels;
  std::vector<std::pair<size_t, std::string>> relative;
  std::vector<std::pair<size_t, std::string>> absolute;

  explicit Z80Code(uint16_t at) : origin(at) {}
  uint16_t here() const { return static_cast<uint16_t>(origin + bytes.size()); }
  void emit(std::initializer_list<uint8_t> b) { append(bytes, b); }
  void label(const std::string& name) { labels[name] = here(); }
  void jr(uint8_t opcode, const std::string& name) {
    emit({opcode, 0});
    relative.emplace_back(bytes.size() - 1, name);
  }
  // An instruction whose last two bytes are the address of a label.
  void word(std::initializer_list<uint8_t> opcode, const std::string& name) {
    emit(opcode);
    emit({0, 0});
    absolute.emplace_back(bytes.size() - 2, name);
  }
  void text(const std::string& s) { bytes.insert(bytes.end(), s.begin(), s.end()); }
  Bytes finish() {
    for (const auto& [at, name] : relative) {
      EXPECT_TRUE(labels.count(name)) << name;
      const int distance = labels[name] - (origin + static_cast<int>(at) + 1);
      EXPECT_TRUE(distance >= -128 && distance <= 127) << name;
      bytes[at] = static_cast<uint8_t>(distance);
    }
    for (const auto& [at, name] : absolute) {
      EXPECT_TRUE(labels.count(name)) << name;
      bytes[at] = static_cast<uint8_t>(labels[name]);
      bytes[at + 1] = static_cast<uint8_t>(labels[name] >> 8);
    }
    return bytes;
  }
};

inline constexpr uint8_t z80_low(uint32_t v) { return static_cast<uint8_t>(v & 0xFF); }
inline constexpr uint8_t z80_high(uint32_t v) { return static_cast<uint8_t>((v >> 8) & 0xFF); }
#define ADDRESS(v) z80_low(v), z80_high(v)

// What the stand-in menu does on ENTER.
enum class MenuChoice {
  basic_48,     // pages in ROM 1 and starts 48 BASIC from its reset, as the 128's "48 BASIC" does
  rom_loader,   // pages in ROM 1 and at once reads a header from tape with the ROM's loader, as
                // the 128's "Tape Loader" does; the 17 bytes land at STANDIN_HEADER_AT
};
inline constexpr uint16_t STANDIN_HEADER_AT = 0x6000;
inline constexpr uint8_t STANDIN_BORDER = 5;

// A 16 KB ROM 0 of our own. It starts as the 128's ROM 0 does, waits in a menu and reads the
// keys from code in the ROM, once a frame from its interrupt (so that the keyboard script sees
// a ROM reading the keys), and on ENTER copies a trampoline to the printer buffer that pages in
// ROM 1 (port 0x7FFD, bit 4) and goes on as the choice says.
inline Bytes standin_rom0(MenuChoice choice) {
  Z80Code c(0x0000);
  c.emit({0xF3});                        //        DI
  c.emit({0x31, ADDRESS(0x8000)});       //        LD SP,0x8000
  c.emit({0x3E, STANDIN_BORDER});        //        LD A,5
  c.emit({0xD3, 0xFE});                  //        OUT (0xFE),A      the menu's cyan border
  c.emit({0xED, 0x56});                  //        IM 1
  c.emit({0xFB});                        //        EI
  c.label("idle");
  c.emit({0x76});                        // idle:  HALT
  c.jr(0x18, "idle");                    //        JR idle
  c.bytes.resize(0x38, 0);
  c.emit({0xF5, 0xC5});                  // 0x38:  PUSH AF / PUSH BC
  c.emit({0x01, ADDRESS(0xBFFE)});       //        LD BC,0xBFFE      half-row ENTER L K J H
  c.emit({0xED, 0x78});                  //        IN A,(C)
  c.emit({0x1F});                        //        RRA               ENTER into carry (0: down)
  c.jr(0x30, "enter");                   //        JR NC,enter
  c.emit({0xC1, 0xF1, 0xFB, 0xC9});      //        POP BC / POP AF / EI / RET
  c.label("enter");
  c.word({0x21}, "tramp");               // enter: LD HL,tramp
  c.emit({0x11, ADDRESS(0x5B00)});       //        LD DE,0x5B00
  c.word({0x01}, "tramp_length");        //        LD BC,tramp_length (patched below)
  c.emit({0xED, 0xB0});                  //        LDIR
  c.emit({0xC3, ADDRESS(0x5B00)});       //        JP 0x5B00
  c.label("tramp");
  const size_t tramp_start = c.bytes.size();
  c.emit({0x3E, 0x10});                  // tramp: LD A,0x10          ROM 1, bank 0
  c.emit({0x01, ADDRESS(0x7FFD)});       //        LD BC,0x7FFD
  c.emit({0xED, 0x79});                  //        OUT (C),A
  if (choice == MenuChoice::basic_48) {
    c.emit({0xC3, ADDRESS(0x0000)});     //        JP 0               48 BASIC starts up
  } else {
    c.emit({0xFD, 0x21, ADDRESS(0x5C3A)});             // LD IY,0x5C3A  for the ROM's interrupt
    c.emit({0xDD, 0x21, ADDRESS(STANDIN_HEADER_AT)});  // LD IX,0x6000
    c.emit({0x11, ADDRESS(17)});                       // LD DE,17
    c.emit({0x3E, 0x00});                              // LD A,0        a header's flag
    c.emit({0x37});                                    // SCF           load, not verify
    c.emit({0xCD, ADDRESS(0x0556)});                   // CALL 0x0556   the ROM's LD-BYTES
    c.emit({0xF3});                                    // DI
    c.emit({0x18, 0xFE});                              // JR $
  }
  c.labels["tramp_length"] = static_cast<uint16_t>(c.bytes.size() - tramp_start);
  Bytes rom = c.finish();
  rom.resize(ROM_SIZE, 0);
  return rom;
}

// The bytes the loader moves into bank n: a signature, a pattern, and (in bank 4) the tune: notes
// of A (AY period 252: 1,773,450 / (16 x 252) = 439.8 Hz) and E (period 168: 659.8 Hz), each
// held 25 frames, as frames, period low, period high; 0 frames ends the tune.
inline constexpr uint16_t BANK_BYTES = 512;
inline constexpr uint16_t TUNE_OFFSET = 0x10;
inline Bytes bank_contents(uint8_t n) {
  Bytes out(BANK_BYTES);
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(n * 29 + i);
  out[0] = 'B';
  out[1] = 'K';
  out[2] = n;
  out[BANK_BYTES - 1] = static_cast<uint8_t>(n ^ 0xA5);
  if (n == 4) {
    const Bytes tune{25, 252, 0, 25, 168, 0, 0};
    std::copy(tune.begin(), tune.end(), out.begin() + TUNE_OFFSET);
  }
  return out;
}

// The mover at 36864: pages in the bank whose number the loader poked at 36863 (ROM 1 stays
// in, and BANK_M, the 128's copy of the latch, follows), copies the block just loaded at 32768
// to 49152, and pages bank 0 back.
inline constexpr uint16_t MOVER_AT = 36864;
inline Bytes mover_code() {
  Z80Code c(MOVER_AT);
  c.emit({0x3A, ADDRESS(MOVER_AT - 1)});  // LD A,(36863)
  c.emit({0xF6, 0x10});                   // OR 0x10
  c.emit({0x01, ADDRESS(0x7FFD)});        // LD BC,0x7FFD
  c.emit({0xED, 0x79});                   // OUT (C),A
  c.emit({0x32, ADDRESS(0x5B5C)});        // LD (BANK_M),A
  c.emit({0x21, ADDRESS(0x8000)});        // LD HL,32768
  c.emit({0x11, ADDRESS(0xC000)});        // LD DE,49152
  c.emit({0x01, ADDRESS(BANK_BYTES)});    // LD BC,512
  c.emit({0xED, 0xB0});                   // LDIR
  c.emit({0x3E, 0x10});                   // LD A,0x10
  c.emit({0x01, ADDRESS(0x7FFD)});        // LD BC,0x7FFD
  c.emit({0xED, 0x79});                   // OUT (C),A
  c.emit({0x32, ADDRESS(0x5B5C)});        // LD (BANK_M),A
  c.emit({0xC9});                         // RET
  return c.finish();
}

// The main block at 40000: rubs out 0xC000 in bank 0 (on a 48K the only RAM there), then pages in
// banks 1, 3, 4, 6 and 7 in turn and prints "BANK n OK" (signature, number and last byte right)
// or "BANK n BAD" with the ROM's RST 16, then plays the tune from bank 4 on AY channel A for
// ever, one note a HALT-counted stretch of frames.
inline constexpr uint16_t MAIN_AT = 40000;
inline Bytes main_code() {
  Z80Code c(MAIN_AT);
  c.emit({0xCD, ADDRESS(0x0D6B)});        //        CALL CLS
  c.emit({0x3E, 0x02});                   //        LD A,2
  c.emit({0xCD, ADDRESS(0x1601)});        //        CALL CHAN-OPEN   the upper screen
  c.emit({0x3E, 0x10});                   //        LD A,0x10
  c.word({0xCD}, "page");                 //        CALL page        bank 0
  c.emit({0x21, ADDRESS(0xC000)});        //        LD HL,0xC000
  c.emit({0x06, 0x04, 0xAF});             //        LD B,4 / XOR A
  c.label("rub");
  c.emit({0x77, 0x23});                   // rub:   LD (HL),A / INC HL
  c.jr(0x10, "rub");                      //        DJNZ rub
  c.word({0x21}, "banks");                //        LD HL,banks
  c.label("next");
  c.emit({0x7E, 0xFE, 0xFF});             // next:  LD A,(HL) / CP 0xFF
  c.jr(0x28, "tune");                     //        JR Z,tune
  c.emit({0xE5});                         //        PUSH HL
  c.word({0x32}, "current");              //        LD (current),A
  c.emit({0xF6, 0x10});                   //        OR 0x10
  c.word({0xCD}, "page");                 //        CALL page
  c.word({0x11}, "txt_bank");             //        LD DE,txt_bank
  c.word({0xCD}, "print");                //        CALL print
  c.word({0x3A}, "current");              //        LD A,(current)
  c.emit({0xC6, '0', 0xD7});              //        ADD A,'0' / RST 16
  c.emit({0x3A, ADDRESS(0xC000), 0xFE, 'B'});  //   LD A,(0xC000) / CP 'B'
  c.jr(0x20, "bad");                      //        JR NZ,bad
  c.emit({0x3A, ADDRESS(0xC001), 0xFE, 'K'});  //   LD A,(0xC001) / CP 'K'
  c.jr(0x20, "bad");                      //        JR NZ,bad
  c.word({0x3A}, "current");              //        LD A,(current)
  c.emit({0x47, 0x3A, ADDRESS(0xC002), 0xB8});  //  LD B,A / LD A,(0xC002) / CP B
  c.jr(0x20, "bad");                      //        JR NZ,bad
  c.emit({0x78, 0xEE, 0xA5, 0x47});       //        LD A,B / XOR 0xA5 / LD B,A
  c.emit({0x3A, ADDRESS(0xC000 + BANK_BYTES - 1), 0xB8});  // LD A,(0xC1FF) / CP B
  c.jr(0x20, "bad");                      //        JR NZ,bad
  c.word({0x11}, "txt_ok");               //        LD DE,txt_ok
  c.jr(0x18, "shown");                    //        JR shown
  c.label("bad");
  c.word({0x11}, "txt_bad");              // bad:   LD DE,txt_bad
  c.label("shown");
  c.word({0xCD}, "print");                // shown: CALL print
  c.emit({0xE1, 0x23});                   //        POP HL / INC HL
  c.jr(0x18, "next");                     //        JR next
  c.label("tune");
  c.emit({0x3E, 0x14});                   // tune:  LD A,0x14
  c.word({0xCD}, "page");                 //        CALL page        bank 4
  c.emit({0x3E, 0x07, 0x1E, 0x3E});       //        LD A,7 / LD E,0x3E
  c.word({0xCD}, "ay");                   //        CALL ay          mixer: tone A only
  c.emit({0x3E, 0x08, 0x1E, 0x0F});       //        LD A,8 / LD E,15
  c.word({0xCD}, "ay");                   //        CALL ay          channel A loud
  c.label("play");
  c.emit({0x21, ADDRESS(0xC000 + TUNE_OFFSET)});  // play: LD HL,0xC010
  c.label("note");
  c.emit({0x7E, 0xB7});                   // note:  LD A,(HL) / OR A
  c.jr(0x28, "play");                     //        JR Z,play        from the start again
  c.emit({0xF5});                         //        PUSH AF
  c.emit({0x23, 0x5E, 0x3E, 0x00});       //        INC HL / LD E,(HL) / LD A,0
  c.word({0xCD}, "ay");                   //        CALL ay          period, low byte
  c.emit({0x23, 0x5E, 0x3E, 0x01});       //        INC HL / LD E,(HL) / LD A,1
  c.word({0xCD}, "ay");                   //        CALL ay          period, high byte
  c.emit({0x23, 0xF1});                   //        INC HL / POP AF
  c.label("wait");
  c.emit({0x76, 0x3D});                   // wait:  HALT / DEC A
  c.jr(0x20, "wait");                     //        JR NZ,wait
  c.jr(0x18, "note");                     //        JR note
  c.label("page");
  c.emit({0x01, ADDRESS(0x7FFD), 0xED, 0x79});  // page: LD BC,0x7FFD / OUT (C),A
  c.emit({0x32, ADDRESS(0x5B5C), 0xC9});  //        LD (BANK_M),A / RET
  c.label("ay");
  c.emit({0x01, ADDRESS(0xFFFD), 0xED, 0x79});  // ay: LD BC,0xFFFD / OUT (C),A   register
  c.emit({0x06, 0xBF, 0xED, 0x59, 0xC9}); //        LD B,0xBF / OUT (C),E / RET   value
  c.label("print");
  c.emit({0x1A, 0xB7, 0xC8});             // print: LD A,(DE) / OR A / RET Z
  c.emit({0xD5, 0xD7, 0xD1, 0x13});       //        PUSH DE / RST 16 / POP DE / INC DE
  c.jr(0x18, "print");                    //        JR print
  c.label("current");
  c.emit({0});
  c.label("banks");
  c.emit({1, 3, 4, 6, 7, 0xFF});
  c.label("txt_bank");
  c.text("BANK ");
  c.emit({0});
  c.label("txt_ok");
  c.text(" OK\r");
  c.emit({0});
  c.label("txt_bad");
  c.text(" BAD\r");
  c.emit({0});
  return c.finish();
}

// A block as the ROM saves it: flag byte, data, checksum.
inline Bytes rom_block(uint8_t flag, const Bytes& data) {
  Bytes out{flag};
  append(out, data);
  uint8_t sum = 0;
  for (const uint8_t b : out) sum ^= b;
  out.push_back(sum);
  return out;
}

// A CODE file as SAVE "name" CODE start,length writes it: header and data, as TAP blocks.
inline Bytes tap_code_file(const std::string& name, uint16_t start, const Bytes& data) {
  Bytes header{0x03};
  for (size_t i = 0; i < 10; ++i) header.push_back(static_cast<uint8_t>(i < name.size() ? name[i] : ' '));
  append_u16(header, static_cast<uint32_t>(data.size()));
  append_u16(header, start);
  append_u16(header, 32768);
  Bytes out = tap_block(rom_block(0x00, header));
  append(out, tap_block(rom_block(0xFF, data)));
  return out;
}

// A BASIC program saved with autostart at line 10, made by zmakebas from its text. Empty when
// zmakebas is missing (the caller skips, or fails under CI).
inline Bytes basic_program_tap(const std::filesystem::path& folder, const std::string& name, const std::string& text) {
  const auto source = folder / (name + ".bas");
  std::ofstream(source) << text;
  const auto tap = folder / (name + ".tap");
  const std::string command = "zmakebas -a 10 -n " + name + " -o \"" + tap.string() + "\" \"" + source.string() + "\"";
  if (std::system(command.c_str()) != 0 || !std::filesystem::exists(tap)) return {};
  return read_file(tap);
}

// The 128K program's tape, as 128K games come: the BASIC loader, the mover, the five bank
// blocks (each loaded at 32768 and moved by the mover) and the main block.
inline Bytes demo_128_tape(const std::filesystem::path& folder) {
  Bytes tape = basic_program_tap(folder, "banks",
                                 "10 CLEAR 32767\n"
                                 "20 LOAD \"\"CODE\n"
                                 "30 LOAD \"\"CODE: POKE 36863,1: RANDOMIZE USR 36864\n"
                                 "40 LOAD \"\"CODE: POKE 36863,3: RANDOMIZE USR 36864\n"
                                 "50 LOAD \"\"CODE: POKE 36863,4: RANDOMIZE USR 36864\n"
                                 "60 LOAD \"\"CODE: POKE 36863,6: RANDOMIZE USR 36864\n"
                                 "70 LOAD \"\"CODE: POKE 36863,7: RANDOMIZE USR 36864\n"
                                 "80 LOAD \"\"CODE: RANDOMIZE USR 40000\n");
  if (tape.empty()) return {};
  append(tape, tap_code_file("mover", MOVER_AT, mover_code()));
  for (const uint8_t n : {1, 3, 4, 6, 7}) append(tape, tap_code_file("bank" + std::to_string(n), 32768, bank_contents(n)));
  append(tape, tap_code_file("main", MAIN_AT, main_code()));
  return tape;
}

#define REQUIRE_ZMAKEBAS(bytes)                                                  \
  do {                                                                           \
    if ((bytes).empty()) {                                                       \
      if (running_under_ci()) FAIL() << "zmakebas needed under CI";              \
      GTEST_SKIP() << "zmakebas not available";                                  \
    }                                                                            \
  } while (0)
