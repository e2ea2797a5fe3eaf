#ifndef ADC_H
#define ADC_H

unsigned adc_read(unsigned channel);

#endif
