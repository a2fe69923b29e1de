/* A stand-in for an image of the virtual board, for the tests of ./kx: it
 * takes the runner's output options, writes each file it is given, and
 * fails to link if an archive of the build is broken. With --gdb-port-file
 * it plays a board serving gdb: it writes a port, notes its process id and
 * arguments where KX_FIXTURE_BOARD says, and waits until it is ended. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int part_sum(void);

static int serve(const char *port_file, int argc, char **argv) {
  const char *note = getenv("KX_FIXTURE_BOARD");
  FILE *out = note ? fopen(note, "w") : NULL;
  if (out) {
    fprintf(out, "%d\n", (int)getpid());
    for (int i = 1; i < argc; ++i) fprintf(out, "%s\n", argv[i]);
    fclose(out);
  }
  out = fopen(port_file, "w");
  if (!out || fputs("4242\n", out) < 0 || fclose(out) != 0) return 2;
  for (;;) pause();
}

int main(int argc, char **argv) {
  int quiet = 0;
  const char *port_file = NULL;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--help") == 0) {
      puts("options: --for DURATION --quiet --console FILE --trace FILE --vcd FILE");
      return 0;
    }
    if (strcmp(argv[i], "--quiet") == 0) {
      quiet = 1;
    } else if ((strcmp(argv[i], "--for") == 0 || strcmp(argv[i], "--core") == 0) && i + 1 < argc) {
      ++i;
    } else if (strcmp(argv[i], "--gdb-port-file") == 0 && i + 1 < argc) {
      port_file = argv[++i];
    } else if ((strcmp(argv[i], "--console") == 0 || strcmp(argv[i], "--trace") == 0 ||
                strcmp(argv[i], "--vcd") == 0) &&
               i + 1 < argc) {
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
  if (port_file) return serve(port_file, argc, argv);
  if (!quiet) printf("ran %s, parts %d\n", argv[0], part_sum());
  return 0;
}
