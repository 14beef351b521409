// Round-trip property of the data folder's text files (see roundtrip.h).
#pragma once
#include "manager/partalias.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace roundtrip {

namespace detail {

inline QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace detail

// A text file of the data folder: the first byte its kind (1: the alias list "PAL.TXT"; the
// only one so far, so every kind reads as it), the rest its bytes. Read and written, the
// written file is the fixed point, and every alias written reads back with the name it had.
inline QString TextFile(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return QString();
    QTemporaryDir dir;
    if (!dir.isValid())
        return QString();   // nowhere to write: nothing to compare
    const QString file = TDIPartAlias(dir.path()).GetFileName();
    if (!detail::WriteAll(file, bytes.mid(1)))
        return QString();
    TDIPartAlias read(dir.path());
    read.Save();
    const QByteArray first = detail::ReadAll(file);
    TDIPartAlias again(dir.path());
    QStringList written, back;
    for (int i = 0; i < read.Count(); ++i)
        if (!read.Get(i).Name.isEmpty() && !read.Get(i).Ids.isEmpty())
            written << read.Get(i).Name;
    for (int i = 0; i < again.Count(); ++i)
        back << again.Get(i).Name;
    written.sort();
    back.sort();
    if (written != back)
        return QStringLiteral("the alias names read back differ: \"%1\" became \"%2\"")
            .arg(written.join(QLatin1Char('|')), back.join(QLatin1Char('|')));
    again.Save();
    if (detail::ReadAll(file) != first)
        return QStringLiteral("the second write of the alias list differs");
    return QString();
}

} // namespace roundtrip
