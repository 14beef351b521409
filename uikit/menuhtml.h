// HTML captions of menus and list items, and search-word highlighting in fields.
#pragma once
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QAction;
class QPainter;
class TImageList;
namespace db { class Field; }

// HTML captions of menus and list items: a small tag subset (bold, line break,
// font colour, links) drawn with Qt rich text into a rectangle.

// The menu painter hands captions to the installed hook; none: plain text.
class TAbstractMenuHtml {
public:
    virtual ~TAbstractMenuHtml() = default;
    // True when it drew the caption.
    virtual bool Draw(const QAction* item, QPainter& canvas, QRect& rect, const QString& text, bool selected) = 0;
    // True when it measured; rect's right and bottom are then set.
    virtual bool Measure(const QAction* item, QPainter& canvas, int widthLimit, const QString& text, QRect& rect) = 0;
};

// The menu caption engine: DrawHtmlText / MeasureHtmlText (the width limit of
// the painter is not passed on).
class TMenuHtml : public TAbstractMenuHtml {
public:
    bool Draw(const QAction* item, QPainter& canvas, QRect& rect, const QString& text, bool selected) override;
    bool Measure(const QAction* item, QPainter& canvas, int widthLimit, const QString& text, QRect& rect) override;
};

// The hook (none at first); the hook object lives for the whole run.
TAbstractMenuHtml* MenuHtmlHook();
void SetMenuHtmlHook(TAbstractMenuHtml* hook);
// Installs TMenuHtml (the drawing unit's start).
void InstallMenuHtml();

// Draws the text with the painter's font and pen into the rectangle; grey when
// not Enabled, accelerator markers removed. `<IMG src="idx:N">` draws picture N
// of `images` (menus pass none: the tag is dropped). Always true.
bool DrawHtmlText(QPainter& canvas, bool enabled, const QString& text, const QRect& rect, bool selected,
                  const TImageList* images = nullptr);
bool DrawHtmlCaption(QPainter& canvas, bool enabled, const QString& text, const QRect& rect, bool selected,
                     const TImageList* images = nullptr);
bool DrawHtmlItem(QPainter& canvas, bool enabled, const QString& text, const QRect& rect, bool selected,
                  const TImageList* images = nullptr);
// Measures against the width limit (2000 when <= 0); rect's right and bottom are set.
bool MeasureHtmlText(QPainter& canvas, bool enabled, const QString& text, int widthLimit, QRect& rect,
                     const TImageList* images = nullptr);
bool MeasureHtmlCaption(QPainter& canvas, bool enabled, const QString& text, int widthLimit, QRect& rect,
                        const TImageList* images = nullptr);
bool MeasureHtmlItem(QPainter& canvas, bool enabled, const QString& text, int widthLimit, QRect& rect,
                     const TImageList* images = nullptr);

// The text the drawing helpers hand to the engine: a disabled text wrapped in
// grey, accelerator markers removed ("&&" draws one "&", an entity stays).
QString HtmlDrawText(const QString& text, bool enabled);
// The text measuring hands over: the grey wrapper only.
QString HtmlMeasureText(const QString& text, bool enabled);

// The text without tags (quoted attribute values and comments skipped).
QString StripHtmlTags(const QString& text);

// Search words of a search text: the comma text, entries shorter than
// minLength dropped, operators and wildcards cut out (empty pieces stay).
void ExtractSearchWords(QStringList& list, const QString& text, int minLength = 0,
                        const std::function<QString(const QString&)>& converter = {});
// Some string or memo field contains some word (Windows-1252 case folding).
bool FieldsContainSearchWord(const QStringList& words, const std::vector<db::Field*>& fields);
// The text of a field with every hit of the words in bold, escaped, after a
// leading "</b>"; empty when no word is found.
QString HighlightedFieldHtml(const QStringList& words, const QString& text);
// Draws a string or memo field with its hits in bold; Drawn := true when a word was found.
void DrawHighlightedField(const QStringList& words, QPainter& canvas, const db::Field* field, bool colored,
                          int flags, bool& drawn, const QRect& rect);
// Fills the rectangle (red, or green with bit 0 of flags, when Colored) and
// draws the text bold, as HTML or as plain text with an end ellipsis.
void DrawBoldCaption(QPainter& canvas, const QString& text, const QRect& rect, int flags, bool asHtml, bool colored);
