/* CRC-16/CCITT-FALSE, bit by bit: small rather than fast. */
#include "crc16.h"

unsigned short crc16(const unsigned char* data, unsigned length) {
  unsigned short crc = 0xFFFF;
  while (length--) {
    crc ^= (unsigned short)(*data++ << 8);
    for (int bit = 0; bit < 8; ++bit) crc = (unsigned short)(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc;
}
