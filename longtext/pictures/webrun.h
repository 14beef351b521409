// One download's settings and results, and the table between the component and its network module.
#pragma once
#include <QFile>
#include <QString>
#include <memory>

#include "longtext/pictures/webhttp.h"

// Everything one request needs, copied when it starts, and what it found.
// Shared by the component and its worker; the worker touches the component
// only through Synchronize.
struct TWebRun {
    TWebCustomHTTP* owner = nullptr;
    // settings
    QString url;
    bool post = false;
    QByteArray postData;
    QString acceptTypes, agent, referer;
    QStringList addHeaders;
    QString username, password;
    TWebHTTPAccessType accessType = TWebHTTPAccessType::atPreconfig;
    int proxyPort = 8080;
    QString proxyServer, proxyBypass, proxyUsername, proxyPassword;
    quint32 startRange = 0, endRange = 0;
    quint32 connectTimeout = 0, receiveTimeout = 0;
    TacCacheOptions cacheOptions;
    TacInternetOptions internetOptions;
    QString outputFileName;
    TacFileAttributes incomplete, complete;
    int bufferSize = 4096;
    bool workOffline = false;
    TWebLimits limits;
    bool hasHeaderInfo = false, hasProgress = false, hasPasswordRequest = false, hasProxyAuthentication = false;
    TWebRedirectedEvent onRedirected;
    TWebStatusEvent onStatus;

    // results
    int status = -1;
    QString contentType;
    qint64 contentLength = 0;
    qint64 bytesRead = 0;
    qint64 startTick = 0;
    bool continueDownload = true;
    bool toFile = false;
    bool haveStream = true;
    bool cutOff = false;   // refused or stopped by a limit: nothing is kept
    QByteArray memory;
    std::unique_ptr<QFile> file;

    void Status(TacEventThread& t, int code, const char* text)
    {
        if (onStatus && !t.Detached())
            onStatus(owner, code, QString::fromLatin1(text));
    }
    void DiscardStream()
    {
        memory.clear();
        memory.squeeze();
    }
};

// The component's functions the network module calls: the module holds Qt Network and its
// own code only, so everything else it needs comes through this table.
struct TWebHost {
    bool (*Synchronize)(TacEventThread& thread, const TacThreadMethod& method);
    void (*CleanUpAfterAbort)(TWebCustomHTTP* owner);
    qint64 (*TickCount)();
    TDateTime (*HttpDate)(const QString& text);
    // The output file, created anew; throws std::exception when it cannot be made.
    std::unique_ptr<QFile> (*OpenOutput)(const QString& fileName, bool readOnly);
};
