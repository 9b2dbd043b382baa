/* The limit: the least a search of a tree can do on this machine, as the
 * reference that bench/run holds Scoutly to.
 *
 *   limit text TEXT ROOT [--match-case]   prints every file holding TEXT
 *   limit names ROOT                       prints every regular file
 *
 * Threads (one per processor this process may run on, or $LIMIT_THREADS)
 * pop folders from one shared stack. Each thread has a descriptor table of
 * its own, so that opening and closing files takes no lock that the others
 * wait on. A folder is read with getdents64; its folders go on the stack at
 * once, then each regular file is opened, its size taken with fstat, read
 * 256 KiB at a time until that size, searched for the text without regard
 * to ASCII letter case (or exactly) and closed. Nothing is skipped and no
 * link is followed: bench/run runs it on the trees that hold exactly the
 * files Scoutly reads. The time from the start to the last file is printed
 * on standard error as seconds=S. */

#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

enum { ReadSize = 256 * 1024, ListingSize = 64 * 1024 };

struct linux_dirent64 {
    uint64_t d_ino;
    int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

/* The folders still to search, as paths: a descriptor cannot pass between
 * descriptor tables. */
static struct {
    pthread_mutex_t lock;
    pthread_cond_t more;
    char** paths;
    size_t count, capacity;
    size_t busy; /* threads searching a folder, whose folders may follow */
} stack = {PTHREAD_MUTEX_INITIALIZER, PTHREAD_COND_INITIALIZER, NULL, 0, 0, 0};

static const char* text;
static size_t textLength;
static int matchCase;
static int namesOnly;
static unsigned char folded[256];

struct output {
    char* bytes;
    size_t length, capacity;
};

static void die(const char* what)
{
    perror(what);
    exit(2);
}

static void append(struct output* out, const char* path, size_t length)
{
    if (out->length + length + 1 > out->capacity) {
        out->capacity = (out->length + length + 1) * 2;
        out->bytes = realloc(out->bytes, out->capacity);
        if (!out->bytes)
            die("realloc");
    }
    memcpy(out->bytes + out->length, path, length);
    out->bytes[out->length + length] = '\n';
    out->length += length + 1;
}

/* Pushes the folders of one listing in one step. */
static void pushAll(char** paths, size_t n)
{
    pthread_mutex_lock(&stack.lock);
    if (stack.count + n > stack.capacity) {
        stack.capacity = (stack.count + n) * 2;
        stack.paths = realloc(stack.paths, stack.capacity * sizeof *stack.paths);
        if (!stack.paths)
            die("realloc");
    }
    memcpy(stack.paths + stack.count, paths, n * sizeof *paths);
    stack.count += n;
    if (n)
        pthread_cond_broadcast(&stack.more);
    pthread_mutex_unlock(&stack.lock);
}

/* The next folder, or NULL when none is left and none can come. done says
 * that the caller finished the folder it had. */
static char* pop(int done)
{
    pthread_mutex_lock(&stack.lock);
    if (done)
        --stack.busy;
    while (stack.count == 0 && stack.busy > 0)
        pthread_cond_wait(&stack.more, &stack.lock);
    char* path = NULL;
    if (stack.count > 0) {
        path = stack.paths[--stack.count];
        ++stack.busy;
    } else {
        pthread_cond_broadcast(&stack.more);
    }
    pthread_mutex_unlock(&stack.lock);
    return path;
}

/* Whether the chunk holds the text; without Match Case the chunk's ASCII
 * letters are folded in place first (the loop the compiler makes vector
 * code of), the text having been folded once. */
static int holds(unsigned char* data, size_t kept, size_t got)
{
    unsigned char* fresh = data + kept;
    if (!matchCase)
        for (size_t i = 0; i < got; ++i)
            fresh[i] = (unsigned char)(fresh[i] + ((unsigned char)(fresh[i] - 'A') < 26 ? 32 : 0));
    return kept + got >= textLength && memmem(data, kept + got, text, textLength) != NULL;
}

/* Reads a file to its size and searches it; the last bytes of a chunk stay
 * at the front of the buffer, so that a text across two chunks is found. */
static int searchFile(int directory, const char* name, unsigned char* buffer)
{
    const int fd = openat(directory, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return 0;
    struct stat st;
    int found = 0;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        off_t left = st.st_size;
        size_t kept = 0;
        while (left > 0 && !found) {
            const ssize_t got = read(fd, buffer + kept, ReadSize);
            if (got <= 0)
                break;
            left -= got;
            const size_t total = kept + (size_t)got;
            found = holds(buffer, kept, (size_t)got);
            kept = total < textLength - 1 ? total : textLength - 1;
            memmove(buffer, buffer + total - kept, kept);
        }
    }
    close(fd);
    return found;
}

/* Lists one folder: its folders go on the stack before its files are read,
 * so that the other threads have work while this one reads. */
static void searchFolder(const char* path, unsigned char* buffer, struct output* out)
{
    const int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return;
    char listing[ListingSize];
    char** folders = NULL;
    size_t nFolders = 0, capFolders = 0;
    char* files = NULL; /* names, each ended by a zero byte */
    size_t filesLength = 0, filesCap = 0;
    const size_t pathLength = strlen(path);
    for (;;) {
        const long n = syscall(SYS_getdents64, fd, listing, sizeof listing);
        if (n <= 0)
            break;
        for (long at = 0; at < n;) {
            const struct linux_dirent64* e = (const struct linux_dirent64*)(listing + at);
            at += e->d_reclen;
            const char* name = e->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                continue;
            unsigned char type = e->d_type;
            if (type == DT_UNKNOWN) {
                struct stat st;
                if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
            }
            const size_t length = strlen(name);
            if (type == DT_DIR) {
                char* sub = malloc(pathLength + length + 2);
                if (!sub)
                    die("malloc");
                memcpy(sub, path, pathLength);
                sub[pathLength] = '/';
                memcpy(sub + pathLength + 1, name, length + 1);
                if (nFolders == capFolders) {
                    capFolders = capFolders ? capFolders * 2 : 16;
                    folders = realloc(folders, capFolders * sizeof *folders);
                    if (!folders)
                        die("realloc");
                }
                folders[nFolders++] = sub;
            } else if (type == DT_REG) {
                if (filesLength + length + 1 > filesCap) {
                    filesCap = (filesLength + length + 1) * 2;
                    files = realloc(files, filesCap);
                    if (!files)
                        die("realloc");
                }
                memcpy(files + filesLength, name, length + 1);
                filesLength += length + 1;
            }
        }
    }
    pushAll(folders, nFolders);
    free(folders);
    char full[8192];
    for (size_t at = 0; at < filesLength;) {
        const char* name = files + at;
        const size_t length = strlen(name);
        at += length + 1;
        if (namesOnly || searchFile(fd, name, buffer)) {
            const int n = snprintf(full, sizeof full, "%s/%s", path, name);
            if (n > 0 && (size_t)n < sizeof full)
                append(out, full, (size_t)n);
        }
    }
    free(files);
    close(fd);
}

static void* worker(void* arg)
{
    struct output* out = arg;
    /* A descriptor table of this thread's own: the kernel then takes no
     * lock shared with the other threads for each open and close. */
    if (unshare(CLONE_FILES) != 0)
        die("unshare(CLONE_FILES)");
    unsigned char* buffer = malloc(ReadSize + 4096);
    if (!buffer)
        die("malloc");
    char* path = pop(0);
    while (path) {
        searchFolder(path, buffer, out);
        free(path);
        path = pop(1);
    }
    free(buffer);
    return NULL;
}

static int threadCount(void)
{
    const char* set = getenv("LIMIT_THREADS");
    if (set && atoi(set) > 0)
        return atoi(set);
    cpu_set_t cpus;
    if (sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) > 0)
        return CPU_COUNT(&cpus);
    return 1;
}

static int usage(void)
{
    fprintf(stderr, "usage: limit text TEXT ROOT [--match-case]\n       limit names ROOT\n");
    return 2;
}

int main(int argc, char** argv)
{
    const char* root;
    if (argc >= 3 && strcmp(argv[1], "names") == 0) {
        namesOnly = 1;
        root = argv[2];
    } else if (argc >= 4 && strcmp(argv[1], "text") == 0 && argv[2][0]) {
        text = argv[2];
        textLength = strlen(text);
        root = argv[3];
        matchCase = argc >= 5 && strcmp(argv[4], "--match-case") == 0;
    } else {
        return usage();
    }
    for (int c = 0; c < 256; ++c)
        folded[c] = (unsigned char)(c >= 'A' && c <= 'Z' ? c + 32 : c);
    char* lowered = strdup(text ? text : "");
    for (size_t i = 0; lowered[i]; ++i)
        lowered[i] = (char)(matchCase ? lowered[i] : folded[(unsigned char)lowered[i]]);
    text = lowered;

    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    char* first = strdup(root);
    pushAll(&first, 1);
    const int n = threadCount();
    pthread_t* threads = calloc((size_t)n, sizeof *threads);
    struct output* outs = calloc((size_t)n, sizeof *outs);
    for (int i = 0; i < n; ++i)
        if (pthread_create(&threads[i], NULL, worker, &outs[i]) != 0)
            die("pthread_create");
    for (int i = 0; i < n; ++i)
        pthread_join(threads[i], NULL);
    clock_gettime(CLOCK_MONOTONIC, &end);
    for (int i = 0; i < n; ++i)
        if (outs[i].length)
            fwrite(outs[i].bytes, 1, outs[i].length, stdout);
    fflush(stdout);
    fprintf(stderr, "seconds=%.6f\nthreads=%d\n",
            (double)(end.tv_sec - start.tv_sec) + (double)(end.tv_nsec - start.tv_nsec) / 1e9, n);
    return 0;
}
