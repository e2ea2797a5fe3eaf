#ifndef PWM_H
#define PWM_H

/* The phases' PWM at the frequency, every duty at 0, the outputs on. */
void pwm_init(unsigned frequency_hz);
/* A phase's duty in Q15, 0 to 1 (32768); more counts as 1. */
void pwm_set(unsigned channel, unsigned duty_q15);

#endif
