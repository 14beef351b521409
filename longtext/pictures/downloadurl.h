// Downloading a picture address into a temporary file.
#pragma once
#include <QObject>
#include <QString>

class TWebHTTP;

// Status receiver of a picture download.
class TOnHTTPDownload {
public:
    virtual ~TOnHTTPDownload() = default;
    virtual void ShowStatus(const QString& text) = 0;
};

// The hidden holder of one picture download (never shown).
class TFHTMLRequestImages : public QObject {
    Q_OBJECT
public:
    TFHTMLRequestImages();
    ~TFHTMLRequestImages() override;

    TWebHTTP* HTTP;
    QString StatusText;
    bool Done = false;
    QString FileName;
};

// Fetches `url` (http or https only) into a new file of the program's temporary
// folder (mode 0600, no extension) and waits, processing events, until the
// download has ended. `fileName` is cleared first and holds the file's name
// afterwards, or stays empty. The receiver (may be nullptr) gets the status
// text at the start of every turn of the wait, then "". The caller deletes the file.
void DownloadURLToTempFile(const QString& url, TOnHTTPDownload* receiver, QString& fileName);
