// Test support: the remote server ending a workstation's sessions and turning new ones away.
#pragma once
#include <gtest/gtest.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QThread>
#include <QVariant>
#include <vector>

#include "platform/db/dbconnection.h"
#include "platform/db/query.h"
#include "support/testsupport.h"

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

// Ends a session from `admin`'s, as a server stop or restart does.
inline void EndSession(db::DbConnection& admin, qint64 pid)
{
    db::Query(admin, "SELECT pg_terminate_backend(CAST(? AS integer))").Bind(pid).Scalar();
    // gone from the server's list: a busy machine may take its time to run the ended process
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
