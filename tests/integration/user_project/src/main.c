#include <stdio.h>

#include "util/count.h"

/* From lib/plain.s and lib/zero.S: both 0. */
extern const int plain_zero, cpp_zero;

int main(void) {
  printf("%d %d\n", count_words("one two three") + plain_zero, old_answer() + cpp_zero);
  return 0;
}
