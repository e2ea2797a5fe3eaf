/* The floor: the same list as srclist, from one read of the file and one
 * write call per list line, with nothing else. No program that writes each
 * list line at once can do less. */
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

extern const unsigned char kCp1252ToCp437[256];

int main(int argc, char** argv) {
  if (argc != 3) return 1;
  int in = open(argv[1], O_RDONLY);
  struct stat st;
  if (in < 0 || fstat(in, &st) != 0) return 1;
  char* data = malloc((size_t)st.st_size + 1);
  ssize_t got = read(in, data, (size_t)st.st_size);
  if (got != st.st_size) return 1;
  int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0) return 1;

  const char* slash = strrchr(argv[1], '\\');
  size_t dirLen = slash && slash != argv[1] ? (size_t)(slash - argv[1]) : 1;
  const char* dir = slash && slash != argv[1] ? argv[1] : ".";
  char line[65536];
  char alone[65536];
  memcpy(line, dir, dirLen);
  line[dirLen] = '\\';

  char *p = data, *end = data + got;
  int phase = 0; /* 0: header search, 1: the root line, 2: the walk */
  while (p < end) {
    char* nl = memchr(p, '\n', (size_t)(end - p));
    if (!nl) return 1;
    char* e = nl > p && nl[-1] == '\r' ? nl - 1 : nl;
    size_t n = (size_t)(e - p);
    if (phase == 0) {
      if (n == 14 && memcmp(p, "[Project tree]", 14) == 0) phase = 1;
    } else if (phase == 1) {
      phase = 2;
    } else if (n > 0) {
      if (*p == '[') return 0;
      char* t = p;
      while (t < e && *t == '\t') t++;
      if (t == e) return 1;
      if (*t != '+' && *t != '-') {
        char* dot = e;
        while (dot > p && dot[-1] != '.') dot--;
        size_t extLen = (size_t)(e - dot);
        if (dot > p && extLen > 0 && extLen <= 3) {
          char x[3];
          for (size_t i = 0; i < extLen; i++) x[i] = (char)(dot[i] | 0x20);
          if ((extLen == 1 && (x[0] == 'c' || x[0] == 's')) || (extLen == 3 && memcmp(x, "asm", 3) == 0)) {
            /* A drive letter and a colon, or two backslashes: a full path, written alone. */
            int full = e - t >= 2 && ((((*t | 0x20) >= 'a' && (*t | 0x20) <= 'z') && t[1] == ':') ||
                                      (t[0] == '\\' && t[1] == '\\'));
            char* buf = full ? alone : line;
            size_t start = full ? 0 : dirLen + 1;
            size_t len = start + (size_t)(e - t);
            memcpy(buf + start, t, (size_t)(e - t));
            for (size_t i = 0; i < len; i++) buf[i] = (char)kCp1252ToCp437[(unsigned char)buf[i]];
            buf[len] = '\r';
            buf[len + 1] = '\n';
            if (write(out, buf, len + 2) != (ssize_t)(len + 2)) return 1;
          }
        }
      }
    }
    p = nl + 1;
  }
  return 1;
}
