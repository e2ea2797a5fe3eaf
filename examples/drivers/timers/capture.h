#ifndef CAPTURE_H
#define CAPTURE_H

void capture_init(void);
unsigned capture_period(void);

#endif
