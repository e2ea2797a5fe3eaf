/*
 * Declares the checksum that ends the fan controller's frames.
 */
#ifndef CRC16_H
#define CRC16_H

/* A zero length gives 0xFFFF, the starting value. */
unsigned short crc16(const unsigned char* data, unsigned length);

#endif
