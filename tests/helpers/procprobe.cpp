// A program for process-start tests. It writes its argument count and then each
// argument on a line of its own to the file named by PROBE_OUT, waits
// PROBE_SLEEP milliseconds and exits with the code PROBE_EXIT. With PROBE_IGNORE_TERM
// it ignores SIGTERM.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv)
{
    if (std::getenv("PROBE_IGNORE_TERM"))
        std::signal(SIGTERM, SIG_IGN);
    const char* out = std::getenv("PROBE_OUT");
    const char* sleepMs = std::getenv("PROBE_SLEEP");
    const char* exitCode = std::getenv("PROBE_EXIT");
    if (sleepMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(sleepMs)));
    if (out) {
        if (FILE* f = std::fopen(out, "w")) {
            std::fprintf(f, "%d\n", argc - 1);
            for (int i = 1; i < argc; ++i)
                std::fprintf(f, "[%s]\n", argv[i]);
            std::fclose(f);
        }
    }
    return exitCode ? std::atoi(exitCode) : 0;
}
