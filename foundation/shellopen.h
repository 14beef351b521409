// Opening documents, folders and links with their programs without blocking the window.
#pragma once
#include <QString>

#include "foundation/workerpool.h"

// Opening documents, folders and links with their programs without blocking
// the window. The program of a file comes from the per-extension table
// "PLUGINS/OpenFileEx.txt", else the desktop's opener decides. Programs and
// scripts themselves are never opened or run.

// The global pool of the open jobs, (1, 5) threads.
void InitShellOpen();
void FinalizeShellOpen();
TWorkerThreadPool& ShellOpenPool();

// A web or mail link rather than a path: a known scheme at the start, "www.",
// "ftp.", or an "@" in a text without "/" and "\".
bool IsShellUrl(const QString& target);
// What the desktop gets for a link: "www." → http, "ftp." → ftp, an address →
// mailto; empty for a scheme that is not opened (telnet, gopher, prospero, wais).
QString ShellUrlTarget(const QString& target);
// A file that would run as a program: the executable bit or .exe, .com, .bat, .cmd, .desktop.
bool IsProgramFile(const QString& path);

// Decides the program on the main thread and queues the start; returns at
// once. The target may be enclosed in double quotes. With allowChooser and
// the right Ctrl key held, the user picks the program for the extension.
// Answers whether an opening job was queued.
bool ShellOpenFile(const QString& verb, const QString& target, bool allowChooser);

// Opens a file this program has just written (the "im Anschluss öffnen" of its
// outputs) with the desktop's opener, on the calling (GUI) thread. When nothing
// opens it the user is told where the file is; the file stays. Answers whether it opened.
bool OpenWrittenFile(const QString& fileName);
// Tells the user that the written file is kept but nothing opened it, and where it is.
void ShowUnopenedFileMessage(const QString& fileName);

// Runs on a worker of the pool: a program gets the target as its one argument,
// without a program the desktop opener gets it ("explore": the folder).
class TShellThreadJob : public TWorkerThreadJob {
public:
    TShellThreadJob(const QString& verb, const QString& target, const QString& program);
    void Execute() override;
private:
    QString verb_;
    QString target_;
    QString program_;
};
