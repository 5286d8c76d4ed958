// The CRC-32 of ZIP archives and PNG files (reflected polynomial 0xEDB88320).
#pragma once
#include <cstddef>
#include <cstdint>

uint32_t crc32_of(const uint8_t* data, size_t size);
