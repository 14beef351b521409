// Holds an exclusive lock on a settings file for a while, as another program
// of the suite would while it writes. Usage: inilocker <file> <milliseconds>
#include <QString>
#include <cstdio>
#include <cstdlib>

#include "platform/filelock.h"
#include "platform/seams.h"

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    FileLock lock;
    if (!lock.tryLock(QString::fromLocal8Bit(argv[1]), FileLock::Mode::Exclusive, true))
        return 1;
    std::printf("locked\n");
    std::fflush(stdout);
    SleepMs(std::atoi(argv[2]));
    return 0;
}
