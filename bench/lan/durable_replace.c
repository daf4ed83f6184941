/* The bare durable replace that the state file write is compared with: write a temporary file,
   fsync it, rename it over the file, fsync the folder. Prints the median time of one replace. */
#include <fcntl.h>
#include <libgen.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static int cmp(const void* a, const void* b) {
  const double x = *(const double*)a, y = *(const double*)b;
  return x < y ? -1 : x > y;
}

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const char* path = argv[1];
  const int count = atoi(argv[2]);
  FILE* f = fopen(path, "rb");
  if (!f) return 1;
  static char content[1 << 22];
  const size_t size = fread(content, 1, sizeof content, f);
  fclose(f);
  char folder_buf[4096], tmp[4200];
  snprintf(folder_buf, sizeof folder_buf, "%s", path);
  const char* folder = dirname(folder_buf);
  snprintf(tmp, sizeof tmp, "%s/.bare.tmp", folder);
  double* times = malloc(sizeof(double) * (size_t)count);
  for (int i = 0; i < count; ++i) {
    struct timespec a, b;
    clock_gettime(CLOCK_MONOTONIC, &a);
    const int fd = open(tmp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || write(fd, content, size) != (ssize_t)size || fsync(fd) != 0) return 1;
    close(fd);
    if (rename(tmp, path) != 0) return 1;
    const int dir = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || fsync(dir) != 0) return 1;
    close(dir);
    clock_gettime(CLOCK_MONOTONIC, &b);
    times[i] = (double)(b.tv_sec - a.tv_sec) * 1e3 + (double)(b.tv_nsec - a.tv_nsec) / 1e6;
  }
  qsort(times, (size_t)count, sizeof(double), cmp);
  printf("%.4f\n", times[count / 2]);
  return 0;
}
