#ifndef PWM_H
#define PWM_H

#define PWM_FULL 1000u /* the duty in tenths of a percent: 1000 is full speed */

/* TIM1 channel 1 at FAN_PWM_HZ on the fan's PWM input, at full speed. */
void pwm_init(void);
/* The period again, from the clock the part now runs on, the duty kept. */
void pwm_set_clock(void);
/* The duty in tenths of a percent; more than PWM_FULL counts as full. */
void pwm_set(unsigned permille);
/* Full duty from now until reset, whatever pwm_set is asked later, also by
 * a pwm_set that this interrupts. */
void pwm_hold_full(void);

#endif
