/* A stand-in for an image of the virtual board, for the tests of ./kx: it
 * takes the runner's output options, writes each file it is given, and
 * fails to link if an archive of the build is broken. */
#include <stdio.h>
#include <string.h>

int part_sum(void);

int main(int argc, char **argv) {
  int quiet = 0;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--help") == 0) {
      puts("options: --for DURATION --quiet --console FILE --trace FILE --vcd FILE");
      return 0;
    }
    if (strcmp(argv[i], "--quiet") == 0) {
      quiet = 1;
    } else if (strcmp(argv[i], "--for") == 0 && i + 1 < argc) {
      ++i;
    } else if ((strcmp(argv[i], "--console") == 0 || strcmp(argv[i], "--trace") == 0 ||
                strcmp(argv[i], "--vcd") == 0) && i + 1 < argc) {
      FILE *out = fopen(argv[++i], "w");
      if (!out || fprintf(out, "%s\n", argv[i - 1]) < 0 || fclose(out) != 0) {
        fprintf(stderr, "cannot write %s\n", argv[i]);
        return 2;
      }
    } else {
      fprintf(stderr, "unknown option %s\n", argv[i]);
      return 2;
    }
  }
  if (!quiet) printf("ran %s, parts %d\n", argv[0], part_sum());
  return 0;
}
