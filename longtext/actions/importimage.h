// Pictures of HTML being read: downloads, data and local files, and the placeholder.
#pragma once
#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QString>
#include <functional>

#include "longtext/pictures/downloadurl.h"

class TLongTextEdit;
class TRVAEvents;
class TrvAction;

// Pictures of HTML being read: web addresses fetched once per reading, data
// addresses decoded, local files only from the folder tree of an HTML file,
// anything else the placeholder. The TRVAEvents members live in importimage.cpp.

// Distinct web addresses one reading fetches; later ones get the placeholder.
inline constexpr int kMaxWebPicturesPerReading = 100;
// Bytes of one picture a reading takes from a file or a download.
inline constexpr qint64 kMaxImportedPictureSize = 20 * 1024 * 1024;
// The placeholder is at most this large a side (the HTML may ask for more).
inline constexpr int kMaxPlaceholderSide = 1024;

// The status receiver of one download: each text goes to OnDownload with the action.
class TOnHTTPDownloadA : public TOnHTTPDownload {
public:
    TOnHTTPDownloadA(TrvAction* action, TRVAEvents* events);
    void ShowStatus(const QString& text) override;

    QPointer<TrvAction> Action;
    TRVAEvents* Events = nullptr;
};

// Fetches the address into a new temporary file and returns its name, empty
// when nothing came; status texts go to the receiver while it waits. By
// default the picture download (DownloadURLToTempFile).
using TPictureDownload = std::function<QString(const QString& url, TOnHTTPDownloadA* receiver)>;
TPictureDownload& PictureDownloadFunction();

// The sign of a picture that could not be had.
QImage InvalidPictureSign();
// The placeholder as PNG bytes: the sign itself, or with both sizes a white
// width x height bitmap with the sign at (1, 1) and a grey outline.
QByteArray PicturePlaceholder(int width, int height);

// The picture-import bracket of one reading: when the editor has no handler
// of its own, the image import starts and the editor gets ImportImage; both
// end with the bracket, also on failure.
class TImageImportBracket {
public:
    TImageImportBracket(TrvAction* action, TLongTextEdit* editor);
    ~TImageImportBracket();
    TImageImportBracket(const TImageImportBracket&) = delete;
    TImageImportBracket& operator=(const TImageImportBracket&) = delete;
    bool Installed() const { return installed_; }

private:
    QPointer<TLongTextEdit> editor_;
    bool installed_ = false;
};

// While it lives, relative and bare picture paths of the reading load from this
// folder's tree (the HTML file's folder); without one only whole "file:" addresses load.
class TImageImportFolderScope {
public:
    explicit TImageImportFolderScope(const QString& folder);
    ~TImageImportFolderScope();
    TImageImportFolderScope(const TImageImportFolderScope&) = delete;
    TImageImportFolderScope& operator=(const TImageImportFolderScope&) = delete;

private:
    QString previous_;
};
