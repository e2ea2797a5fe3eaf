/* One conversion at a time; the last result of each channel is kept. */
#include "adc.h"

static unsigned results[8];

unsigned adc_read(unsigned channel) { return results[channel & 7]; }
