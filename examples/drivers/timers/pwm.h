#ifndef PWM_H
#define PWM_H

void pwm_init(unsigned period);
void pwm_set(unsigned channel, unsigned duty);
unsigned capture_period(void);

#endif
