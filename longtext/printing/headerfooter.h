// Page header and footer of printed long texts: page codes and drawing.
#pragma once
#include <QString>

class QPainter;
class QRect;
struct THFInfo;

// Replaces the page codes of a header or footer text: "&&" an ampersand, "&P"
// the page count, "&p" the page plus RVAFirstPageNumber minus 1, "&d" today's
// short date, "&t" the time as hours and minutes (clock seam). Any other
// character after "&", and an "&" at the end, stay as they are.
QString ExpandHeaderFooterCodes(const QString& text, int page, int pageCount);
inline QString ExpandHeaderText(const QString& text, int page, int pageCount)
{
    return ExpandHeaderFooterCodes(text, page, pageCount);
}

// Draws the header above and the footer below the text area of the page, each
// on one line across the text width, when its text is not empty and the page is
// not page 1 or the info prints on the first page.
void DrawHeaderFooterOnPage(QPainter* painter, int page, int pageCount, const QRect& textRect);
// One of the two (header: above the text area, else below it).
void DrawHeaderFooterLine(QPainter* painter, const THFInfo& info, bool header, int page, int pageCount,
                          const QRect& textRect);
