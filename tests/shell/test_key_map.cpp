// The host keyboard on the emulated matrix: letters and digits by name, the combined keys and
// the uncounted shifts.
#include "shell/host.h"
#include "shell/shell.h"
#include "host_fixture.h"

namespace {

class KeyMap : public ::testing::Test {
 protected:
  void SetUp() override {
    clear_host();
    std::fill_n(machine.key_matrix, 8, 0xFF);
  }
  // The emulated keys held, as "half-row:bit" codes.
  std::vector<int> held() const {
    std::vector<int> codes;
    for (int row = 0; row < 8; ++row)
      for (int bit = 0; bit < 5; ++bit)
        if (!(machine.key_matrix[row] & (1 << bit))) codes.push_back(row * 16 + bit);
    return codes;
  }
};

// Where the keyboard's own wiring puts each host key.
TEST_F(KeyMap, EachHostKeyPressesAndReleasesItsEmulatedKeys) {
  struct Case {
    uint32_t vk;
    std::vector<int> keys;
  };
  const Case cases[] = {
      {'A', {0x10}}, {'B', {0x74}}, {'H', {0x64}}, {'M', {0x72}}, {'P', {0x50}}, {'Q', {0x20}},
      {'Z', {0x01}}, {'0', {0x40}}, {'1', {0x30}}, {'5', {0x34}}, {'6', {0x44}}, {'9', {0x41}},
      {VK_CODE_RETURN, {0x60}}, {VK_CODE_SPACE, {0x70}}, {VK_CODE_SHIFT, {0x00}},
      {VK_CODE_CONTROL, {0x71}},
      {VK_CODE_BACK, {0x00, 0x40}},    // DELETE is CAPS SHIFT + 0
      {VK_CODE_LEFT, {0x00, 0x34}},    // CAPS SHIFT + 5
      {VK_CODE_DOWN, {0x00, 0x44}},    // CAPS SHIFT + 6
      {VK_CODE_UP, {0x00, 0x43}},      // CAPS SHIFT + 7
      {VK_CODE_RIGHT, {0x00, 0x42}},   // CAPS SHIFT + 8
      {VK_CODE_COMMA, {0x71, 0x73}},   // SYMBOL SHIFT + N
      {VK_CODE_PERIOD, {0x71, 0x72}},  // SYMBOL SHIFT + M
  };
  for (const Case& c : cases) {
    map_host_key(c.vk, 0x00);
    EXPECT_EQ(held(), c.keys) << "vk " << std::hex << c.vk;
    map_host_key(c.vk, 0xFF);
    EXPECT_TRUE(held().empty()) << "vk " << std::hex << c.vk;
  }
}

TEST_F(KeyMap, EveryLetterAndDigitIsADistinctKey) {
  std::vector<int> seen;
  for (uint32_t vk : std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")) {
    map_host_key(vk, 0x00);
    ASSERT_EQ(held().size(), 1u) << static_cast<char>(vk);
    seen.push_back(held()[0]);
    map_host_key(vk, 0xFF);
  }
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
  // 36 of the 40 keys: all but CAPS SHIFT, SYMBOL SHIFT, ENTER and SPACE.
  for (int code : {0x00, 0x71, 0x60, 0x70}) EXPECT_FALSE(std::binary_search(seen.begin(), seen.end(), code));
}

TEST_F(KeyMap, ShiftsAreNotCounted) {
  // Holding Up, then pressing and releasing Left, lets go of CAPS SHIFT while 7 stays held.
  map_host_key(VK_CODE_UP, 0x00);
  map_host_key(VK_CODE_LEFT, 0x00);
  map_host_key(VK_CODE_LEFT, 0xFF);
  EXPECT_EQ(held(), std::vector<int>{0x43});

  // The host's Shift is CAPS SHIFT itself: with a digit it gives CAPS SHIFT and the digit.
  map_host_key(VK_CODE_UP, 0xFF);
  map_host_key(VK_CODE_SHIFT, 0x00);
  map_host_key('2', 0x00);
  EXPECT_EQ(held(), (std::vector<int>{0x00, 0x31}));
}

TEST_F(KeyMap, OtherKeysAreIgnored) {
  for (uint32_t vk : {0x00u, 0x09u, 0x12u, 0x1Bu, 0x2Eu, 0x40u, 0x5Bu, 0x61u, 0x70u, 0x79u, 0xBDu, 0xFFu, 0x1234u}) {
    map_host_key(vk, 0x00);
    EXPECT_TRUE(held().empty()) << std::hex << vk;
  }
}

}  // namespace
