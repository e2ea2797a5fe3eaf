/* The memory functions that gcc calls even in a freestanding build (a struct
 * copied or zeroed, say), for an image that links no C library. gcc would
 * turn these very loops into calls of the functions they are; the attribute
 * keeps them loops. */
#include <stddef.h>

#define LOOPS_STAY_LOOPS __attribute__((optimize("no-tree-loop-distribute-patterns")))

LOOPS_STAY_LOOPS void* memcpy(void* restrict to, const void* restrict from, size_t length) {
  unsigned char* d = to;
  const unsigned char* s = from;
  while (length--) *d++ = *s++;
  return to;
}

LOOPS_STAY_LOOPS void* memmove(void* to, const void* from, size_t length) {
  unsigned char* d = to;
  const unsigned char* s = from;
  if (d < s) {
    while (length--) *d++ = *s++;
  } else {
    while (length--) d[length] = s[length];
  }
  return to;
}

LOOPS_STAY_LOOPS void* memset(void* to, int value, size_t length) {
  unsigned char* d = to;
  while (length--) *d++ = (unsigned char)value;
  return to;
}

LOOPS_STAY_LOOPS int memcmp(const void* a, const void* b, size_t length) {
  const unsigned char* x = a;
  const unsigned char* y = b;
  for (; length; --length, ++x, ++y)
    if (*x != *y) return *x < *y ? -1 : 1;
  return 0;
}
