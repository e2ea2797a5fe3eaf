/* The Windows floor: the same list as srclist.exe, from one read of the file
 * and one WriteFile per list line, in a program that imports KERNEL32 alone
 * (no C runtime, its own entry point). No Windows program that writes each
 * list line at once can do less.
 *
 *   floor_win32.exe PROJECT_FILE LIST_FILE     (arguments without blanks)
 */
#include <windows.h>

static char line[65536];
static char alone[65536];
static char converted[65536];
static WCHAR wide[65536];

/* The next argument of the command line, copied to `out`; the rest after it. */
static const char* nextArg(const char* p, char* out) {
  while (*p == ' ' || *p == '\t') p++;
  char quote = 0;
  while (*p && (quote || (*p != ' ' && *p != '\t'))) {
    if (*p == '"')
      quote = !quote;
    else
      *out++ = *p;
    p++;
  }
  *out = 0;
  return p;
}

/* As srclist.exe converts: ASCII stays, anything else goes through UTF-16. */
static void toOem(const char* src, char* dst, int len) {
  int ascii = 1;
  for (int i = 0; i < len; i++) ascii &= !(src[i] & 0x80);
  if (ascii) {
    for (int i = 0; i < len; i++) dst[i] = src[i];
    return;
  }
  int units = MultiByteToWideChar(CP_ACP, 0, src, len, wide, len);
  WideCharToMultiByte(CP_OEMCP, 0, wide, units, dst, len, NULL, NULL);
}

static int run(void) {
  static char program[32768], input[32768], output[32768];
  const char* p = nextArg(GetCommandLineA(), program);
  p = nextArg(p, input);
  nextArg(p, output);
  if (!input[0] || !output[0]) return 1;

  HANDLE in = CreateFileA(input, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
  if (in == INVALID_HANDLE_VALUE) return 1;
  DWORD size = GetFileSize(in, NULL);
  char* data = HeapAlloc(GetProcessHeap(), 0, size + 1);
  DWORD got;
  if (!data || !ReadFile(in, data, size, &got, NULL) || got != size) return 1;
  HANDLE out = CreateFileA(output, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (out == INVALID_HANDLE_VALUE) return 1;

  int dirLen = 1;
  line[0] = '.';
  for (int i = lstrlenA(input); i-- > 1;) {
    if (input[i] == '\\') {
      for (int j = 0; j < i; j++) line[j] = input[j];
      dirLen = i;
      break;
    }
  }
  line[dirLen] = '\\';

  char *q = data, *end = data + got;
  int phase = 0; /* 0: header search, 1: the root line, 2: the walk */
  while (q < end) {
    char* nl = q;
    while (nl < end && *nl != '\n') nl++;
    if (nl == end) return 1;
    char* e = nl > q && nl[-1] == '\r' ? nl - 1 : nl;
    int n = (int)(e - q);
    if (phase == 0) {
      if (n == 14 && CompareStringA(LOCALE_INVARIANT, 0, q, 14, "[Project tree]", 14) == CSTR_EQUAL)
        phase = 1;
    } else if (phase == 1) {
      phase = 2;
    } else if (n > 0) {
      if (*q == '[') return 0;
      char* t = q;
      while (t < e && *t == '\t') t++;
      if (t == e) return 1;
      if (*t != '+' && *t != '-') {
        char* dot = e;
        while (dot > q && dot[-1] != '.') dot--;
        int extLen = (int)(e - dot);
        if (dot > q && extLen > 0 && extLen <= 3) {
          char x[3];
          for (int i = 0; i < extLen; i++) x[i] = (char)(dot[i] | 0x20);
          if ((extLen == 1 && (x[0] == 'c' || x[0] == 's')) ||
              (extLen == 3 && x[0] == 'a' && x[1] == 's' && x[2] == 'm')) {
            /* A drive letter and a colon, or two backslashes: a full path, written alone. */
            int full = e - t >= 2 && ((((*t | 0x20) >= 'a' && (*t | 0x20) <= 'z') && t[1] == ':') ||
                                      (t[0] == '\\' && t[1] == '\\'));
            char* buf = full ? alone : line;
            int start = full ? 0 : dirLen + 1;
            int len = start + (int)(e - t);
            for (int i = 0; i < e - t; i++) buf[start + i] = t[i];
            toOem(buf, converted, len);
            converted[len] = '\r';
            converted[len + 1] = '\n';
            DWORD written;
            if (!WriteFile(out, converted, (DWORD)len + 2, &written, NULL) || written != (DWORD)len + 2)
              return 1;
          }
        }
      }
    }
    q = nl + 1;
  }
  return 1;
}

void start(void) { ExitProcess((UINT)run()); }
