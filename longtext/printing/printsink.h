// Where printed pages go: painted into a PDF and handed to CUPS or a file.
#pragma once
#include <QPageLayout>
#include <QString>
#include <functional>

class QPainter;

// Where printed pages go: a printer of CUPS ("Default": the default printer)
// with copies, collation, duplex (0 "one-sided", 1 "two-sided-short-edge",
// 2 "two-sided-long-edge") and paper bin, or an output file instead.
struct TPrintSink {
    QString Printer = QStringLiteral("Default");
    int Copies = 1;
    bool Collate = false;
    int Duplex = 0;
    QString Bin;          // empty or "Default": the printer's own
    QString Title;
    QString OutputFile;   // set: the PDF is written there instead of being printed
};

// Paints `pageCount` pages (1-based, `paint` per page) into a PDF at 300 dpi in
// the program's temporary folder and hands it on: renamed onto the output
// file, or to CUPS with the options. A refusal raises EPrintError; the
// temporary file is removed in every case.
void PrintPdfPages(const TPrintSink& sink, const QPageLayout& layout, int pageCount,
                   const std::function<void(int page, QPainter& painter)>& paint);

// Test seam: receives each finished PDF and the sink instead of the hand-over
// (may raise EPrintError). Empty: the real hand-over.
using TPrintSinkHook = std::function<void(const TPrintSink& sink, const QString& pdfFile)>;
void SetPrintSinkHook(TPrintSinkHook hook);
