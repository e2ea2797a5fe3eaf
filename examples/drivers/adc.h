#ifndef ADC_H
#define ADC_H

/* What adc_read gives when the conversion did not end in time: no 12-bit
 * reading is this. */
#define ADC_NO_VALUE 0xFFFFu
#define ADC_READ_MAX_US 1000 /* a conversion's time limit */
/* adc_init's longest: the power-up and two calibration steps */
#define ADC_INIT_MAX_US (ADC_POWER_UP_US + 2 * ADC_CALIBRATION_US)
#define ADC_POWER_UP_US 10
#define ADC_CALIBRATION_US 1000

/* Powers the ADC up and calibrates it, its clock within 14 MHz. Returns 0
 * when the calibration did not end in time. */
int adc_init(void);
/* Its prescaler again, from the clock the part now runs on. */
void adc_set_clock(void);
/* One conversion of the channel: 0 to 4095, or ADC_NO_VALUE. */
unsigned adc_read(unsigned channel);

#endif
