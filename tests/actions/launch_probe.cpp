// A program for the launch tests to start: it writes where it was started
// to the FIFO that SCOUTLY_PROBE_FIFO names, and exits.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int, char** argv)
{
    const char* fifo = std::getenv("SCOUTLY_PROBE_FIFO");
    char cwd[4096];
    if (!fifo || !::getcwd(cwd, sizeof cwd))
        return 1;
    std::FILE* out = std::fopen(fifo, "w");
    if (!out)
        return 1;
    std::fprintf(out, "probe %s started in %s\n", argv[0], cwd);
    return std::fclose(out) == 0 ? 0 : 1;
}
