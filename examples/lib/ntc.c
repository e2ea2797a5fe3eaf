/* The thermistor's temperature from its divider's reading: a table every 10
 * degrees C, and a straight line between its points, in fixed point. */
#include "ntc.h"

#include "../config.h"
#include "fixmath.h"

/* The reading at -40, -30, ... 120 degrees C: 4096 R / (R + NTC_SERIES_OHMS),
 * rounded, with the NTC's R = NTC_R25_OHMS exp(NTC_BETA_K (1/T - 1/298.15 K)). */
_Static_assert(NTC_SERIES_OHMS == 10000 && NTC_R25_OHMS == 10000 && NTC_BETA_K == 3950,
               "lib/ntc.c: the table is for a 10 kOhm NTC, B 3950, under 10 kOhm: compute it again");
static const unsigned short readings[] = {3997, 3901, 3741, 3496, 3157, 2739, 2278, 1825, 1419,
                                          1082, 816,  613,  462,  350,  267,  206,  160};
#define POINTS (sizeof readings / sizeof readings[0])
#define STEP_DECI_C 100
_Static_assert(NTC_MIN_DECI_C + (int)(POINTS - 1) * STEP_DECI_C == NTC_MAX_DECI_C, "the range of the table");

int ntc_temperature(unsigned reading) {
  if (reading > readings[0] || reading < readings[POINTS - 1]) return NTC_NO_READING;
  unsigned n = 0;
  while (reading < readings[n + 1]) ++n; /* readings fall as the temperature rises */
  /* How far between point n and point n + 1, in Q15: 0 to 1 (32768). */
  const int fraction =
      (int)(((readings[n] - reading) << Q15_FRACTION_BITS) / (readings[n] - readings[n + 1]));
  return NTC_MIN_DECI_C + (int)n * STEP_DECI_C + q15_mul(STEP_DECI_C, fraction);
}
