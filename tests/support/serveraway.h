// Test support: the remote server ending a workstation's sessions and turning new ones away.
#pragma once
#include <gtest/gtest.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QThread>
#include <QVariant>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/db/dbconnection.h"
#include "platform/db/query.h"
#include "support/testsupport.h"
#include "support/waits.h"

// The remote server going away and coming back as a workstation meets it: the server ends
// the workstation's sessions (as a stop does, "terminating connection due to administrator
// command") and turns new connections away until it is back. The test server itself keeps
// running for the other tests: the sessions are ended from a second connection, and new
// ones are sent to a folder where no server listens.
namespace testsupport {

// The server's process of a connection's session.
inline qint64 SessionPid(db::DbConnection& connection)
{
    return db::Query(connection, "SELECT pg_backend_pid()").Scalar().toLongLong();
}

// Waits until the session of server process `pid` is gone from the server's list (seen from `admin`).
inline void AwaitSessionEnd(db::DbConnection& admin, qint64 pid)
{
    // a busy machine may take its time to run the ended process
    QElapsedTimer waited;
    waited.start();
    while (db::Query(admin, "SELECT count(*) FROM pg_stat_activity WHERE pid = CAST(? AS integer)").Bind(pid).Scalar().toInt() != 0) {
        if (waited.elapsed() > 120000) {
            ADD_FAILURE() << "the server's process " << pid << " did not end";
            return;
        }
        QThread::msleep(10);
    }
}

// The longest a step waits for the server's answers (TRAMVIK_ANSWER_WAIT, in seconds), for the
// connections opened while it lives.
class AnswerWaitOf {
public:
    explicit AnswerWaitOf(const char* seconds) { qputenv("TRAMVIK_ANSWER_WAIT", seconds); }
    ~AnswerWaitOf() { qunsetenv("TRAMVIK_ANSWER_WAIT"); }
    AnswerWaitOf(const AnswerWaitOf&) = delete;
    AnswerWaitOf& operator=(const AnswerWaitOf&) = delete;
};

// Ends a session from `admin`'s, as a server stop or restart does.
inline void EndSession(db::DbConnection& admin, qint64 pid)
{
    db::Query(admin, "SELECT pg_terminate_backend(CAST(? AS integer))").Bind(pid).Scalar();
    AwaitSessionEnd(admin, pid);
}

// The server's process of a session stopped (SIGSTOP) while the server itself answers: the
// session's answers do not come. It runs again (SIGCONT) with Continue(), at the end of the
// object, or, so that no test waits without end, after `guardMs` (the tests' longest wait for a
// state unless given).
class StoppedSession {
public:
    explicit StoppedSession(qint64 pid, int guardMs = widgetkit::kStateWaitMs) : pid_(pid)
    {
        stopped_ = ::kill(pid_t(pid_), SIGSTOP) == 0;
        if (!stopped_)
            ADD_FAILURE() << "the server's process " << pid << " could not be stopped: " << std::strerror(errno);
        guard_ = std::thread([this, guardMs] {
            std::unique_lock lock(mutex_);
            if (!continued_.wait_for(lock, std::chrono::milliseconds(guardMs), [this] { return done_; }))
                ::kill(pid_t(pid_), SIGCONT);
        });
    }
    ~StoppedSession()
    {
        Continue();
        guard_.join();
    }
    StoppedSession(const StoppedSession&) = delete;
    StoppedSession& operator=(const StoppedSession&) = delete;
    void Continue()
    {
        {
            std::lock_guard lock(mutex_);
            if (done_)
                return;
            done_ = true;
        }
        continued_.notify_one();
        if (stopped_)
            ::kill(pid_t(pid_), SIGCONT);
    }

private:
    qint64 pid_;
    bool stopped_ = false;
    std::mutex mutex_;
    std::condition_variable continued_;
    bool done_ = false;
    std::thread guard_;
};

class ServerAway {
public:
    // Ends the sessions of `connections` and turns new ones away.
    ServerAway(db::DbConnection& admin, const std::vector<db::DbConnection*>& connections)
        : host_(qgetenv("PGHOST")), hadHost_(qEnvironmentVariableIsSet("PGHOST"))
    {
        std::vector<qint64> pids;
        for (db::DbConnection* c : connections)
            pids.push_back(SessionPid(*c));
        for (qint64 pid : pids)
            EndSession(admin, pid);
        qputenv("PGHOST", nowhere_.path().toLocal8Bit());
    }
    ~ServerAway() { Back(); }
    ServerAway(const ServerAway&) = delete;
    ServerAway& operator=(const ServerAway&) = delete;
    // The server answers again.
    void Back()
    {
        if (back_)
            return;
        back_ = true;
        if (hadHost_)
            qputenv("PGHOST", host_);
        else
            qunsetenv("PGHOST");
    }

private:
    TempFolder nowhere_;
    QByteArray host_;
    bool hadHost_;
    bool back_ = false;
};

} // namespace testsupport
