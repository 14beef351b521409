// Test support: PDFs read back with poppler's tools, words with their boxes, pages as PNG.
#pragma once
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QSize>
#include <QString>
#include <QStringList>

// Reads PDFs back with poppler's tools.
namespace pdfcheck {

struct Word {
    int Page = 0;   // 1-based
    double XMin = 0, YMin = 0, XMax = 0, YMax = 0;   // points from the top left
    QString Text;
};

struct Page {
    double Width = 0, Height = 0;
};

inline QByteArray Run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000))
        return {};
    return p.readAllStandardOutput();
}

// The words of every page with their boxes (pdftotext -bbox).
inline QList<Word> Words(const QString& pdf, QList<Page>* pages = nullptr)
{
    const QString html = QString::fromUtf8(Run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf,
                                                                            QStringLiteral("-")}));
    static const QRegularExpression pageRe(QStringLiteral("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\">"));
    static const QRegularExpression wordRe(QStringLiteral(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    QList<Word> words;
    int page = 0;
    for (const QString& line : html.split(QLatin1Char('\n'))) {
        if (const auto m = pageRe.match(line); m.hasMatch()) {
            ++page;
            if (pages)
                pages->append({m.captured(1).toDouble(), m.captured(2).toDouble()});
        } else if (const auto w = wordRe.match(line); w.hasMatch()) {
            QString text = w.captured(5);
            text.replace(QStringLiteral("&amp;"), QStringLiteral("&")).replace(QStringLiteral("&lt;"), QStringLiteral("<"));
            text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
            words.append({page, w.captured(1).toDouble(), w.captured(2).toDouble(), w.captured(3).toDouble(),
                          w.captured(4).toDouble(), text});
        }
    }
    return words;
}

inline int PageCount(const QString& pdf)
{
    QList<Page> pages;
    Words(pdf, &pages);
    return int(pages.size());
}

// The words of one page joined by blanks.
inline QString PageText(const QList<Word>& words, int page)
{
    QStringList out;
    for (const Word& w : words)
        if (w.Page == page)
            out << w.Text;
    return out.join(QLatin1Char(' '));
}

// The first word with the text on the page (page 0: any); none: Page 0.
inline Word Find(const QList<Word>& words, const QString& text, int page = 0)
{
    for (const Word& w : words)
        if (w.Text == text && (page == 0 || w.Page == page))
            return w;
    return {};
}

// Page n as a PNG (pdftoppm) in the folder; the file's path.
inline QString PagePng(const QString& pdf, int page, const QString& folder, const QString& name)
{
    QDir().mkpath(folder);
    const QString base = QDir(folder).filePath(name);
    Run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("50"),
                                     QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                     QString::number(page), QStringLiteral("-singlefile"), pdf, base});
    return base + QStringLiteral(".png");
}

// The pixel size of every image the PDF holds, in the order pdfimages lists them.
inline QList<QSize> ImageSizes(const QString& pdf)
{
    QList<QSize> sizes;
    const QString list = QString::fromUtf8(Run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf}));
    for (const QString& line : list.split(QLatin1Char('\n')).mid(2)) {
        const QStringList f = line.simplified().split(QLatin1Char(' '));
        if (f.size() > 4 && f[2] == QLatin1String("image"))
            sizes.append(QSize(f[3].toInt(), f[4].toInt()));
    }
    return sizes;
}

inline QByteArray Bytes(const QString& pdf)
{
    QFile f(pdf);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace pdfcheck
