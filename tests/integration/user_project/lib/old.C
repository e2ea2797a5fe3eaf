/* C, though gcc would take a .C file for C++: "new" is a name here. */
int old_answer(void) {
  int new = 42;
  return new;
}
