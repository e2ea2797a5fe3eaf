#ifndef ADC_H
#define ADC_H

void adc_init(void);
unsigned adc_read(unsigned channel);

#endif
