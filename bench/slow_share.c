/* A slow share: a read-only FUSE passthrough of one directory that answers
 * every request after a fixed delay, as a file server across a network
 * does, and counts the requests that reach it by kind.
 *
 *   slow_share SOURCE MOUNTPOINT [--delay-us N] [--timeout S]
 *              [--threads N] [--counts FILE]
 *
 * Every request but a forget waits --delay-us microseconds (1000 by
 * default) before its answer; up to --threads requests (256) wait at once,
 * so that only the latency, never the server's capacity, limits a client
 * that keeps many requests in flight. Names and attributes are cached by
 * the kernel for --timeout seconds (1, as a network file system caches
 * them); there is no READDIRPLUS, so each name a client stats is a lookup.
 * Access checks reach the share (no default_permissions). The program
 * prints "ready" on standard output once the file system is mounted and
 * runs until it is unmounted (fusermount3 -u, umount, or SIGTERM); then it
 * writes the counts, one KIND=N a line, to --counts FILE or to standard
 * output. */

#define _GNU_SOURCE
#define FUSE_USE_VERSION 312

#include <fuse_lowlevel.h>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

/* The kinds of request counted, in the order they are written. */
enum Kind {
    Lookup,
    Getattr,
    Opendir,
    Readdir,
    Releasedir,
    Access,
    Open,
    Read,
    Flush,
    Release,
    Readlink,
    Statfs,
    Forget,
    KindCount
};
static const char* const kindNames[KindCount] = {"lookup",   "getattr", "opendir", "readdir", "releasedir",
                                                 "access",   "open",    "read",    "flush",   "release",
                                                 "readlink", "statfs",  "forget"};
static atomic_ulong counts[KindCount];

static long delayNs = 1000 * 1000;
static double cacheTimeout = 1.0;

/* A file or directory the kernel knows, held by an O_PATH descriptor; the
 * node's address is its FUSE inode number. Nodes are never freed: a share
 * is mounted for one client's run over a small tree. */
struct Node {
    int fd;
    dev_t dev;
    ino_t ino;
    struct Node* next;
};

static struct Node root;
static struct Node* nodes; /* every node but the root, under nodesLock */
static pthread_mutex_t nodesLock = PTHREAD_MUTEX_INITIALIZER;

static struct Node* nodeOf(fuse_ino_t ino)
{
    return ino == FUSE_ROOT_ID ? &root : (struct Node*)(uintptr_t)ino;
}

/* The delay of one answer, counted as a request of its kind. */
static void arrive(enum Kind kind)
{
    atomic_fetch_add_explicit(&counts[kind], 1, memory_order_relaxed);
    struct timespec t = {delayNs / 1000000000L, delayNs % 1000000000L};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

static void share_lookup(fuse_req_t req, fuse_ino_t parent, const char* name)
{
    arrive(Lookup);
    struct fuse_entry_param e;
    memset(&e, 0, sizeof e);
    e.attr_timeout = cacheTimeout;
    e.entry_timeout = cacheTimeout;
    const int dir = nodeOf(parent)->fd;
    if (fstatat(dir, name, &e.attr, AT_SYMLINK_NOFOLLOW) != 0) {
        fuse_reply_err(req, errno);
        return;
    }
    pthread_mutex_lock(&nodesLock);
    struct Node* n = nodes;
    while (n && !(n->dev == e.attr.st_dev && n->ino == e.attr.st_ino))
        n = n->next;
    if (!n) {
        const int fd = openat(dir, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
        n = fd >= 0 ? malloc(sizeof *n) : NULL;
        if (!n) {
            const int error = fd < 0 ? errno : ENOMEM;
            pthread_mutex_unlock(&nodesLock);
            if (fd >= 0)
                close(fd);
            fuse_reply_err(req, error);
            return;
        }
        *n = (struct Node){fd, e.attr.st_dev, e.attr.st_ino, nodes};
        nodes = n;
    }
    pthread_mutex_unlock(&nodesLock);
    e.ino = (fuse_ino_t)(uintptr_t)n;
    fuse_reply_entry(req, &e);
}

static void share_forget(fuse_req_t req, fuse_ino_t ino, uint64_t nlookup)
{
    (void)ino;
    (void)nlookup;
    atomic_fetch_add_explicit(&counts[Forget], 1, memory_order_relaxed);
    fuse_reply_none(req);
}

static void share_forget_multi(fuse_req_t req, size_t count, struct fuse_forget_data* forgets)
{
    (void)forgets;
    atomic_fetch_add_explicit(&counts[Forget], count, memory_order_relaxed);
    fuse_reply_none(req);
}

static void share_getattr(fuse_req_t req, fuse_ino_t ino, struct fuse_file_info* fi)
{
    (void)fi;
    arrive(Getattr);
    struct stat st;
    if (fstatat(nodeOf(ino)->fd, "", &st, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW) != 0)
        fuse_reply_err(req, errno);
    else
        fuse_reply_attr(req, &st, cacheTimeout);
}

static void share_readlink(fuse_req_t req, fuse_ino_t ino)
{
    arrive(Readlink);
    char target[PATH_MAX + 1];
    const ssize_t n = readlinkat(nodeOf(ino)->fd, "", target, PATH_MAX);
    if (n < 0) {
        fuse_reply_err(req, errno);
        return;
    }
    target[n] = 0;
    fuse_reply_readlink(req, target);
}

/* The path through /proc by which an O_PATH descriptor is opened for real. */
static void procPath(char* path, size_t size, int fd)
{
    snprintf(path, size, "/proc/self/fd/%d", fd);
}

struct Listing {
    DIR* dir;
    struct dirent* entry; /* read but not yet given */
    off_t offset;
};

static void share_opendir(fuse_req_t req, fuse_ino_t ino, struct fuse_file_info* fi)
{
    arrive(Opendir);
    struct Listing* l = calloc(1, sizeof *l);
    const int fd = openat(nodeOf(ino)->fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (!l || fd < 0 || !(l->dir = fdopendir(fd))) {
        const int error = errno ? errno : ENOMEM;
        if (fd >= 0)
            close(fd);
        free(l);
        fuse_reply_err(req, error);
        return;
    }
    fi->fh = (uint64_t)(uintptr_t)l;
    fuse_reply_open(req, fi);
}

static void share_readdir(fuse_req_t req, fuse_ino_t ino, size_t size, off_t offset,
                          struct fuse_file_info* fi)
{
    (void)ino;
    arrive(Readdir);
    struct Listing* l = (struct Listing*)(uintptr_t)fi->fh;
    char* buffer = malloc(size);
    if (!buffer) {
        fuse_reply_err(req, ENOMEM);
        return;
    }
    if (offset != l->offset) {
        seekdir(l->dir, offset);
        l->entry = NULL;
        l->offset = offset;
    }
    size_t used = 0;
    for (;;) {
        if (!l->entry) {
            errno = 0;
            l->entry = readdir(l->dir);
            if (!l->entry)
                break;
        }
        struct stat st;
        memset(&st, 0, sizeof st);
        st.st_ino = l->entry->d_ino;
        st.st_mode = (mode_t)(DTTOIF(l->entry->d_type));
        const off_t next = l->entry->d_off;
        const size_t n = fuse_add_direntry(req, buffer + used, size - used, l->entry->d_name, &st, next);
        if (n > size - used)
            break;
        used += n;
        l->entry = NULL;
        l->offset = next;
    }
    fuse_reply_buf(req, buffer, used);
    free(buffer);
}

static void share_releasedir(fuse_req_t req, fuse_ino_t ino, struct fuse_file_info* fi)
{
    (void)ino;
    arrive(Releasedir);
    struct Listing* l = (struct Listing*)(uintptr_t)fi->fh;
    closedir(l->dir);
    free(l);
    fuse_reply_err(req, 0);
}

static void share_access(fuse_req_t req, fuse_ino_t ino, int mask)
{
    arrive(Access);
    char path[64];
    procPath(path, sizeof path, nodeOf(ino)->fd);
    fuse_reply_err(req, faccessat(AT_FDCWD, path, mask, 0) == 0 ? 0 : errno);
}

static void share_open(fuse_req_t req, fuse_ino_t ino, struct fuse_file_info* fi)
{
    arrive(Open);
    if ((fi->flags & O_ACCMODE) != O_RDONLY) {
        fuse_reply_err(req, EROFS);
        return;
    }
    char path[64];
    procPath(path, sizeof path, nodeOf(ino)->fd);
    const int fd = open(path, (fi->flags & ~O_NOFOLLOW) | O_CLOEXEC);
    if (fd < 0) {
        fuse_reply_err(req, errno);
        return;
    }
    fi->fh = (uint64_t)fd;
    fuse_reply_open(req, fi);
}

static void share_read(fuse_req_t req, fuse_ino_t ino, size_t size, off_t offset, struct fuse_file_info* fi)
{
    (void)ino;
    arrive(Read);
    char* buffer = malloc(size ? size : 1);
    if (!buffer) {
        fuse_reply_err(req, ENOMEM);
        return;
    }
    const ssize_t n = pread((int)fi->fh, buffer, size, offset);
    if (n < 0)
        fuse_reply_err(req, errno);
    else
        fuse_reply_buf(req, buffer, (size_t)n);
    free(buffer);
}

static void share_flush(fuse_req_t req, fuse_ino_t ino, struct fuse_file_info* fi)
{
    (void)ino;
    (void)fi;
    arrive(Flush);
    fuse_reply_err(req, 0);
}

static void share_release(fuse_req_t req, fuse_ino_t ino, struct fuse_file_info* fi)
{
    (void)ino;
    arrive(Release);
    close((int)fi->fh);
    fuse_reply_err(req, 0);
}

static void share_statfs(fuse_req_t req, fuse_ino_t ino)
{
    arrive(Statfs);
    struct statvfs st;
    if (fstatvfs(nodeOf(ino)->fd, &st) != 0)
        fuse_reply_err(req, errno);
    else
        fuse_reply_statfs(req, &st);
}

static const struct fuse_lowlevel_ops operations = {
    .lookup = share_lookup,
    .forget = share_forget,
    .forget_multi = share_forget_multi,
    .getattr = share_getattr,
    .readlink = share_readlink,
    .opendir = share_opendir,
    .readdir = share_readdir,
    .releasedir = share_releasedir,
    .access = share_access,
    .open = share_open,
    .read = share_read,
    .flush = share_flush,
    .release = share_release,
    .statfs = share_statfs,
};

static int usage(void)
{
    fprintf(stderr,
            "usage: slow_share SOURCE MOUNTPOINT [--delay-us N] [--timeout S] [--threads N] "
            "[--counts FILE]\n");
    return 2;
}

static void writeCounts(const char* file)
{
    FILE* out = file ? fopen(file, "w") : stdout;
    if (!out) {
        perror(file);
        return;
    }
    for (int k = 0; k < KindCount; ++k)
        fprintf(out, "%s=%lu\n", kindNames[k], atomic_load(&counts[k]));
    if (out != stdout)
        fclose(out);
    else
        fflush(out);
}

int main(int argc, char** argv)
{
    if (argc < 3)
        return usage();
    const char* source = argv[1];
    const char* mountPoint = argv[2];
    const char* countsFile = NULL;
    unsigned threads = 256;
    for (int i = 3; i < argc; ++i) {
        if (i + 1 >= argc)
            return usage();
        if (strcmp(argv[i], "--delay-us") == 0)
            delayNs = atol(argv[++i]) * 1000L;
        else if (strcmp(argv[i], "--timeout") == 0)
            cacheTimeout = atof(argv[++i]);
        else if (strcmp(argv[i], "--threads") == 0)
            threads = (unsigned)atoi(argv[++i]);
        else if (strcmp(argv[i], "--counts") == 0)
            countsFile = argv[++i];
        else
            return usage();
    }
    /* Every name the kernel looks up holds a descriptor. */
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    root.fd = open(source, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (root.fd < 0) {
        perror(source);
        return 1;
    }
    char* fuseArgv[] = {argv[0], "-o", "ro,fsname=slow_share,subtype=slow_share", NULL};
    struct fuse_args args = FUSE_ARGS_INIT(3, fuseArgv);
    struct fuse_session* session = fuse_session_new(&args, &operations, sizeof operations, NULL);
    if (!session)
        return 1;
    int status = 1;
    if (fuse_set_signal_handlers(session) == 0) {
        if (fuse_session_mount(session, mountPoint) == 0) {
            printf("ready\n");
            fflush(stdout);
            struct fuse_loop_config* config = fuse_loop_cfg_create();
            fuse_loop_cfg_set_max_threads(config, threads);
            fuse_loop_cfg_set_idle_threads(config, threads);
            status = fuse_session_loop_mt(session, config) == 0 ? 0 : 1;
            fuse_loop_cfg_destroy(config);
            fuse_session_unmount(session);
        }
        fuse_remove_signal_handlers(session);
    }
    fuse_session_destroy(session);
    fuse_opt_free_args(&args);
    writeCounts(countsFile);
    return status;
}
