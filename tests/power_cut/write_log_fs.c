// qh_write_log_fs BACKING LOG MOUNTPOINT [FUSE OPTIONS]: shows the image file BACKING as
// MOUNTPOINT/disk.img and records what reaches it: every write is applied to BACKING and appended
// to LOG as a 'W' record (offset, length, bytes), every fsync as an 'F' record. A loop device on
// disk.img (buffered, as it comes) turns the block layer's flushes into those fsyncs, so LOG is
// the order in which the disk of a machine received the writes and the barriers between them:
// the power-cut test replays it. Run it single-threaded (-s), so that records never interleave.
#define FUSE_USE_VERSION 31
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static const char kImage[] = "/disk.img";
static int g_backing = -1;
static FILE* g_log = NULL;

static int GetAttr(const char* path, struct stat* st, struct fuse_file_info* fi) {
  (void)fi;
  memset(st, 0, sizeof *st);
  if (strcmp(path, "/") == 0) {
    st->st_mode = S_IFDIR | 0755;
    st->st_nlink = 2;
    return 0;
  }
  if (strcmp(path, kImage) != 0) return -ENOENT;
  struct stat backing;
  if (fstat(g_backing, &backing) != 0) return -errno;
  st->st_mode = S_IFREG | 0600;
  st->st_nlink = 1;
  st->st_size = backing.st_size;
  return 0;
}

static int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t offset,
                   struct fuse_file_info* fi, enum fuse_readdir_flags flags) {
  (void)offset;
  (void)fi;
  (void)flags;
  if (strcmp(path, "/") != 0) return -ENOENT;
  fill(buffer, ".", NULL, 0, 0);
  fill(buffer, "..", NULL, 0, 0);
  fill(buffer, kImage + 1, NULL, 0, 0);
  return 0;
}

static int Open(const char* path, struct fuse_file_info* fi) {
  (void)fi;
  return strcmp(path, kImage) == 0 ? 0 : -ENOENT;
}

static int Read(const char* path, char* buffer, size_t size, off_t offset, struct fuse_file_info* fi) {
  (void)path;
  (void)fi;
  ssize_t n = pread(g_backing, buffer, size, offset);
  return n < 0 ? -errno : (int)n;
}

static int Write(const char* path, const char* data, size_t size, off_t offset,
                 struct fuse_file_info* fi) {
  (void)path;
  (void)fi;
  ssize_t n = pwrite(g_backing, data, size, offset);
  if (n < 0) return -errno;
  const uint64_t at = (uint64_t)offset;
  const uint32_t length = (uint32_t)n;
  if (fputc('W', g_log) == EOF || fwrite(&at, sizeof at, 1, g_log) != 1 ||
      fwrite(&length, sizeof length, 1, g_log) != 1 || fwrite(data, 1, length, g_log) != length)
    return -EIO;
  return (int)n;
}

static int Fsync(const char* path, int datasync, struct fuse_file_info* fi) {
  (void)path;
  (void)datasync;
  (void)fi;
  if (fputc('F', g_log) == EOF || fflush(g_log) != 0) return -EIO;
  return 0;
}

static void Destroy(void* data) {
  (void)data;
  if (g_log) fclose(g_log);
  g_log = NULL;
}

static const struct fuse_operations kOperations = {
    .getattr = GetAttr,
    .open = Open,
    .read = Read,
    .write = Write,
    .fsync = Fsync,
    .readdir = ReadDir,
    .destroy = Destroy,
};

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: qh_write_log_fs BACKING LOG MOUNTPOINT [FUSE OPTIONS]\n");
    return 2;
  }
  g_backing = open(argv[1], O_RDWR | O_CLOEXEC);
  g_log = fopen(argv[2], "wbe");
  if (g_backing < 0 || !g_log) {
    perror("qh_write_log_fs");
    return 1;
  }
  // fuse_main sees the program name, the mount point and the options.
  argv[2] = argv[0];
  return fuse_main(argc - 2, argv + 2, &kOperations, NULL);
}
