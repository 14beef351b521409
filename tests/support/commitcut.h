// Test support: a relay to the PostgreSQL server that drops a session as its COMMIT is answered.
#pragma once
#include <QByteArray>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "support/testsupport.h"

// A relay between this process and the test's PostgreSQL server, for a session that breaks
// after the server committed: it listens on a socket in a folder of its own (PGHOST names it
// while the relay is alive), passes each session through, and once armed drops a session at
// the moment the server answers its COMMIT (or ends a write outside a transaction). The server
// has committed then; the workstation never hears it. Sessions opened before the relay, and the
// other tests, go to the server as they did.
namespace testsupport {

class CommitCut {
public:
    CommitCut();
    ~CommitCut();
    CommitCut(const CommitCut&) = delete;
    CommitCut& operator=(const CommitCut&) = delete;

    // Empty when the relay listens; else why not.
    QString error() const { return error_; }
    // The next COMMIT (or write outside a transaction) answered to the session of the server process `pid` is dropped with the
    // session. With `away`, new sessions are turned away from then until Back().
    void Arm(qint64 pid, bool away);
    // As Arm, but the answer reaches the workstation whole (its ReadyForQuery too) before the
    // session is dropped: the workstation knows its write is stored, and its next statement fails.
    void ArmAfterAnswer(qint64 pid, bool away);
    // Holds back what the server sends to the session of server process `pid` until the workstation
    // has sent a whole unit (up to its Sync) from then on: a session the server ends meanwhile is
    // written to before its end is read, whatever the machine's load.
    void HoldAnswers(qint64 pid);
    // Whether a unit of the workstation released the held answers; and whether that unit wrote.
    bool HeldUntilSent() const { return released_; }
    bool HeldUntilAWrite() const { return releasedByWrite_; }
    // The answer was dropped.
    bool Cut() const { return cut_; }
    // New sessions pass again.
    void Back() { away_ = false; }
    // Waits until the relay has passed the end of the session of server process `pid` on to the
    // workstation (its last message and the closed socket); false if that did not come.
    bool AwaitEnded(qint64 pid);

private:
    void Accept();
    void Pump(int client, int server);
    int ConnectToServer() const;

    TempFolder folder_;
    QByteArray host_, port_;
    bool hadHost_ = false;
    QString error_;
    int listen_ = -1;
    int wake_[2] = {-1, -1};
    std::atomic<bool> stop_{false}, away_{false}, cut_{false};
    std::atomic<qint64> armed_{-1};
    std::atomic<bool> awayAfter_{false}, passAnswer_{false};
    std::atomic<qint64> held_{-1};
    std::atomic<bool> released_{false}, releasedByWrite_{false};
    std::mutex mutex_;
    std::condition_variable endedChanged_;
    std::vector<qint64> ended_;   // sessions whose end reached the workstation
    std::vector<std::thread> pumps_;
    std::thread acceptor_;
};

} // namespace testsupport
