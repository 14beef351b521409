// Writes settings as a second program would.
//   iniwriter usermode <folder> <prefix> <count>   writes <count> user settings
//   iniwriter rewrite <file> <keys>                rewrites the file over and over,
//                                                  printing "written <generation>" after each
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/fastinifile.h"
#include "foundation/usermode.h"

int main(int argc, char** argv)
{
    if (argc < 5 && !(argc == 4 && std::strcmp(argv[1], "rewrite") == 0))
        return 2;
    const QString target = QString::fromLocal8Bit(argv[2]);
    if (std::strcmp(argv[1], "usermode") == 0) {
        const QString prefix = QString::fromLocal8Bit(argv[3]);
        const int count = std::atoi(argv[4]);
        for (int i = 0; i < count; ++i)
            UserModeWriteString(prefix + QString::number(i), QStringLiteral("Wert %1").arg(i), target);
        return 0;
    }
    if (std::strcmp(argv[1], "rewrite") == 0) {
        const int keys = std::atoi(argv[3]);
        for (int gen = 1;; ++gen) {
            TFastIniFile ini(target);
            const int base = ini.ReadInteger(QStringLiteral("Head"), QStringLiteral("gen"), 0);
            const QString value = QStringLiteral("generation %1 ").arg(base + 1).repeated(4);
            for (int k = 0; k < keys; ++k)
                ini.WriteString(QStringLiteral("Data"), QStringLiteral("k%1").arg(k), value);
            ini.WriteInteger(QStringLiteral("Head"), QStringLiteral("gen"), base + 1);
            ini.UpdateFile();
            std::printf("written %d\n", base + 1);
            std::fflush(stdout);
        }
    }
    return 2;
}
