#ifndef PWM_H
#define PWM_H

void pwm_init(unsigned frequency_hz);
void pwm_set(unsigned channel, unsigned duty_q15);

#endif
