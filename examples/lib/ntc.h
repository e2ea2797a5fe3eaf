#ifndef NTC_H
#define NTC_H

/* What ntc_temperature gives for a reading outside the table: an open or a
 * shorted thermistor, or no reading at all. */
#define NTC_NO_READING (-32768)
#define NTC_MIN_DECI_C (-400) /* the table's range */
#define NTC_MAX_DECI_C 1200

/* The thermistor's temperature in tenths of a degree C from the ADC's
 * 12-bit reading of its divider; NTC_NO_READING outside -40 to 120. */
int ntc_temperature(unsigned reading);

#endif
