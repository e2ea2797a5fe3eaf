#ifndef FLASH_H
#define FLASH_H

/* Two wait states and the prefetch buffer: what the flash needs at 72 MHz. */
void flash_init(void);

#endif
