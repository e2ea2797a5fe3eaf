#ifndef ADC_H
#define ADC_H

/* What adc_read gives when the conversion did not end in time: no 12-bit
 * reading is this. */
#define ADC_NO_VALUE 0xFFFFu

/* Powers the ADC up and calibrates it, its clock within 14 MHz. Returns 0
 * when the calibration did not end in time. */
int adc_init(void);
/* One conversion of the channel: 0 to 4095, or ADC_NO_VALUE. */
unsigned adc_read(unsigned channel);

#endif
