// A second program for row-drop tests: writes the announcement for the
// identity and number given as arguments to standard output.
#include <cstdio>

#include <QString>

#include "uikit/rowdrop.h"

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const QByteArray payload = GridDropPayload(QString::fromLocal8Bit(argv[2]), QStringLiteral("1005"),
                                               gdMoveToArticle, QString::fromLocal8Bit(argv[1]));
    std::fwrite(payload.constData(), 1, size_t(payload.size()), stdout);
    return payload.isEmpty() ? 1 : 0;
}
