// CRC-32 from zlib where the build links it (the native and Windows programs). The web page is
// built without zlib, so it alone computes the sum here, bit by bit.
#include "data/crc32.h"

#include <algorithm>

#if TOLLVANE_HAVE_ZLIB
#include <zlib.h>

uint32_t crc32_of(const uint8_t* data, size_t size) {
  uLong crc = crc32(0, nullptr, 0);
  // zlib takes at most a uInt of bytes at a time.
  while (size > 0) {
    const uInt piece = static_cast<uInt>(std::min<size_t>(size, 1u << 30));
    crc = crc32(crc, data, piece);
    data += piece;
    size -= piece;
  }
  return static_cast<uint32_t>(crc);
}

#else

uint32_t crc32_of(const uint8_t* data, size_t size) {
  uint32_t crc = 0xFFFFFFFF;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

#endif
