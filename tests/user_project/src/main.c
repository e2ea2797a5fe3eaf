/*
 * Prints the word count of a fixed string, then old_answer().
 */
#include <stdio.h>

#include "util/count.h"

int main(void) {
  printf("%d %d\n", count_words("one two three"), old_answer());
  return 0;
}
