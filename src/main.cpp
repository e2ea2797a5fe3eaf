/*
 * Hands the command line to the run and returns its result as the exit status.
 */
#include "srclist.h"

int main(int argc, char* argv[]) { return runSrclist(argc, argv); }
