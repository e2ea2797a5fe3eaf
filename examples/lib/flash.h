#ifndef FLASH_H
#define FLASH_H

/* The flash's wait states (0 to 2, as the clock needs) and its prefetch buffer. */
void flash_init(unsigned wait_states);

#endif
