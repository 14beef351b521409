// Tests of the pipe client against a stand-in server: frames, kinds, bad peers, the hub.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QtEndian>
#include <csignal>

#include "foundation/messagebox.h"
#include "foundation/pipeclient.h"
#include "foundation/localpipe.h"
#include "platform/seams.h"
#include "pipetestenv.h"

using pipetest::PipeEnv;
using pipetest::WaitUntil;

namespace {

struct Received {
    TFrameHeader header;
    // Tells a missing parameter list from an empty one, as backCount is 0 for both.
    bool hasBack = false;
    int backCount = 0;
    QString text19, text20, param3;
    QByteArray raw;   // raw content after the header
};

// A connection recording what its handler receives.
struct Recorder {
    std::vector<Received> messages;
    TClientMessageHandler Handler()
    {
        // The lambda holds a pointer to this recorder, so messages through the handler and its
        // copies collect in the same list.
        return [this](const TFrameHeader& h, const TClientBackData* back, int, const QString& t20, const QString& t19,
                      QIODevice* stream) {
            Received r;
            r.header = h;
            r.hasBack = back != nullptr;
            r.backCount = back ? int(back->size()) : 0;
            // Index 3 is read without a size check, so a list that arrives needs at least four
            // entries.
            if (back)
                r.param3 = (*back)[3].AsString();
            r.text19 = t19;
            r.text20 = t20;
            // Reading drains the stream, so the content has to be kept here for the later
            // comparison.
            if (stream)
                r.raw = stream->readAll();
            messages.push_back(r);
        };
    }
};

// Joins a 24-byte header and the content as given. The kind is not checked against the content, so
// tests can also build frames that the client has to drop.
QByteArray Frame(int code, int request, int extra, int kind, const QByteArray& content)
{
    TFrameHeader h;
    FillFrameHeader(h, code, request, extra, kind);
    return h.ToBytes() + content;
}

QByteArray MessageBytes(const TInternalMessage& m)
{
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    WriteInternalMessage(m, &b);
    return b.data();
}

const QString kBrokenText = QStringLiteral(
    "Die internerne Kommunikation wurde unterbrochen.<br>"
    "Das Programm \"linkhub.exe\" wird anscheinend durch Ihr System an der Ausführung gehindert.");

} // namespace

TEST(PipeClient, SendFramesHeaderAndMessageAndEchoReachesHandler)
{
    PipeEnv env;
    ASSERT_TRUE(env.StartPeer("echo"));
    TPipeClientConnect connection(nullptr, 0, 0, TIdentity());
    Recorder rec;
    connection.OnMessage = rec.Handler();
    ASSERT_TRUE(connection.Client()->Connected());
    ASSERT_TRUE(connection.Send(5000, "abc", 5001, 5000));
    // Send only queues the frame, so the log can be read only after the peer has taken it.
    ASSERT_TRUE(WaitUntil([&] { return env.Logged().size() == 1; }));

    const QByteArray logged = env.Logged().first();
    // The numbers are little-endian: 88130000 is 5000, 89130000 is 5001, then 5000 again, in the
    // order passed to Send.
    const QByteArray header = QByteArray::fromHex("27FE0100881300008913000088130000" "0000000001000000");
    EXPECT_EQ(logged.left(24).toHex(), header.toHex());
    auto expected = NewInternalMessage(TIdentity());
    expected->Code = 5000;
    expected->Params[3] = TVariant::String("abc");
    // Parameter 16 names the sending computer and user. It is built from the same functions here
    // because it differs between machines.
    expected->Params[16] = TVariant::String(ComputerName() + "<>" + LoginUserName());
    EXPECT_EQ(logged.mid(24), MessageBytes(*expected));
    const QByteArray rawLog = testsupport::ReadFile(env.Log());
    // In the raw log the frame is preceded by its length as four little-endian bytes. That length
    // covers header and message but not itself.
    EXPECT_EQ(qFromLittleEndian<quint32>(rawLog.constData()), quint32(logged.size()));

    ASSERT_TRUE(WaitUntil([&] { return rec.messages.size() == 1; }));
    EXPECT_TRUE(rec.messages[0].hasBack);
    EXPECT_EQ(rec.messages[0].param3, "abc");
    EXPECT_EQ(rec.messages[0].header.RequestNumber, 5001);
}

TEST(PipeClient, KindsReachHandlerAndRequestsOrNobody)
{
    PipeEnv env;
    ASSERT_TRUE(env.StartPeer("echo"));
    TPipeClientConnect connection(nullptr, 0, 0, TIdentity());
    Recorder rec, request42, request7;
    connection.OnMessage = rec.Handler();
    connection.AddPendingRequest(42, request42.Handler());
    connection.AddPendingRequest(7, request7.Handler());

    // This message has three parameters, yet the handlers are expected to get 21, so the list is
    // filled up on the way.
    TInternalMessage three;
    three.Code = 12;
    three.Params = {TVariant::String("p0"), TVariant::String("p1"), TVariant::Integer(2)};
    TPipeClient* client = connection.Client();
    // Four frames go out and come back: a message for request 42, one of kind 0, one with a
    // damaged first byte, and raw content of kind 2 for request 7. The two in the middle must
    // reach nobody, so OnMessage sees two messages and each request handler one.
    ASSERT_TRUE(client->Write(Frame(12, 42, 0, 1, MessageBytes(three))));
    ASSERT_TRUE(client->Write(Frame(12, 42, 0, 0, "ignored")));
    QByteArray wrongMagic = Frame(12, 42, 0, 1, MessageBytes(three));
    wrongMagic[0] = 0;
    ASSERT_TRUE(client->Write(wrongMagic));
    // With the 24 header bytes the frame is exactly 100000 bytes long. The running alphabet helps
    // to show pieces joined in the wrong order, which a single letter would hide.
    QByteArray big(100000 - 24, 'x');
    for (int i = 0; i < big.size(); ++i)
        big[i] = char('a' + i % 26);
    ASSERT_TRUE(client->Write(Frame(13, 7, 0, 2, big)));

    ASSERT_TRUE(WaitUntil([&] { return rec.messages.size() == 2; }));
    // The condition is never true, so this simply lets 200 ms pass in which a wrongly delivered
    // frame could still arrive. Without it the count below could be checked too early.
    WaitUntil([] { return false; }, 200);
    ASSERT_EQ(rec.messages.size(), 2u);
    EXPECT_EQ(rec.messages[0].header.RequestNumber, 42);
    EXPECT_EQ(rec.messages[0].backCount, 21);
    ASSERT_EQ(request42.messages.size(), 1u);
    EXPECT_EQ(request42.messages[0].backCount, 21);
    EXPECT_EQ(rec.messages[1].header.Kind, 2);
    EXPECT_FALSE(rec.messages[1].hasBack);
    EXPECT_EQ(rec.messages[1].raw, big);
    ASSERT_EQ(request7.messages.size(), 1u);
    EXPECT_EQ(request7.messages[0].raw, big);
}

TEST(PipeClient, BigMessageFromPeerComesWhole)
{
    PipeEnv env;
    ASSERT_TRUE(env.StartPeer("send-big"));
    TPipeClientConnect connection(nullptr, 0, 0, TIdentity());
    Recorder rec;
    connection.OnMessage = rec.Handler();
    ASSERT_TRUE(WaitUntil([&] { return rec.messages.size() == 1; }));
    EXPECT_EQ(rec.messages[0].header.Kind, 2);
    // The size excludes the header, which the client has already taken off the stream.
    EXPECT_EQ(rec.messages[0].raw.size(), 100000 - 24);
}

TEST(PipeClient, DestructionSendsQueuedWritesFirst)
{
    PipeEnv env;
    ASSERT_TRUE(env.StartPeer("hub"));
    {
        TPipeClientConnect connection(nullptr, 0, 0, TIdentity());
        ASSERT_TRUE(connection.Client()->Connected());
        for (int i = 0; i < 50; ++i)
            ASSERT_TRUE(connection.Client()->Write(QByteArray(10 * 1024, char('A' + i % 26)) + QByteArray::number(i)));
        // Checked before the scope ends: with nothing left in the queue, the test would pass
        // without the destructor having sent anything.
        EXPECT_EQ(connection.Client()->WriteCount(), 50);
    }
    ASSERT_TRUE(WaitUntil([&] { return env.Logged().size() == 50; }));
    const auto logged = env.Logged();
    // The letter before the number matters: the ending "1" alone would also fit write 11, but "B1"
    // does not fit "L11".
    for (int i = 0; i < 50; ++i)
        EXPECT_TRUE(logged[i].endsWith(QByteArray(1, char('A' + i % 26)) + QByteArray::number(i))) << i;
}

// A peer that takes nothing for almost 10 s and then reads, as on a busy machine: the
// connection goes on waiting while the peer reads, and every write arrives in order.
TEST(PipeClient, DestructionWaitsForAPeerThatReadsLate)
{
    PipeEnv env;
    ASSERT_TRUE(env.StartPeer("stall-until-usr1"));
    const pid_t peer = pid_t(env.PeerPid());
    // A pid of 0 or less would make kill() signal a whole group of processes, the test itself
    // included.
    ASSERT_GT(peer, 0);
    // Sixteen writes of 1 MB are far more than a local socket usually buffers, so the destructor
    // must wait for the peer.
    const int count = 16;
    // Declared outside the inner scope because the tick hook still uses both variables while the
    // connection is being destroyed.
    qint64 fakeTick = 0;
    bool released = false;
    {
        TPipeClientConnect connection(nullptr, 0, 0, TIdentity());
        ASSERT_TRUE(connection.Client()->Connected());
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(connection.Client()->Write(QByteArray(1024 * 1024, char('A' + i)) + QByteArray::number(i)));
        // 10 ms a turn while the peer takes nothing; at 10 s it is let go, then 1 ms a turn
        // (each turn sleeps at least that long).
        SetTickHook([&] {
            // After the release, time goes on in small steps, so that the reading peer is not
            // outrun by the faked clock.
            if (released)
                return ++fakeTick;
            fakeTick += 10;
            // The thousandth query reaches 10000. The flag ensures that the signal is sent only
            // once.
            if (fakeTick >= 10000) {
                released = true;
                ::kill(peer, SIGUSR1);
            }
            return fakeTick;
        });
    }
    // Removed only after the destructor has run on faked time, and before the variables it refers
    // to go out of scope.
    SetTickHook({});
    ASSERT_TRUE(released);
    ASSERT_TRUE(WaitUntil([&] { return env.Logged().size() == count; })) << env.Logged().size();
    const auto logged = env.Logged();
    for (int i = 0; i < count; ++i)
        EXPECT_TRUE(logged[i].endsWith(QByteArray(1, char('A' + i)) + QByteArray::number(i))) << i;
}

TEST(PipeClient, DestructionGivesUpOnAPeerThatNeverReads)
{
    PipeEnv env;
    ASSERT_TRUE(env.StartPeer("stall"));
    qint64 fakeTick = 0;
    {
        TPipeClientConnect connection(nullptr, 0, 0, TIdentity());
        ASSERT_TRUE(connection.Client()->Connected());
        for (int i = 0; i < 20; ++i)
            connection.Client()->Write(QByteArray(1024 * 1024, 'w'));
        // Gives the client time to push out what the socket takes. What is still counted
        // afterwards is really stuck behind the peer.
        WaitUntil([] { return false; }, 100);
        EXPECT_GT(connection.Client()->WriteCount(), 0);
        // Set last, so faked time starts at 0 close to the destruction and is not used up by
        // connecting and writing.
        SetTickHook([&] { return fakeTick += 10; });
    }
    SetTickHook({});
    // Each query adds 10, so the destructor must ask at least 1000 times and fewer than 1200
    // times: it waits the full 10 s of faked time but gives up soon after.
    EXPECT_GE(fakeTick, 10000);
    EXPECT_LT(fakeTick, 12000);
}

TEST(PipeClient, EventsComeQueuedAndSentIsReported)
{
    PipeEnv env;
    ASSERT_TRUE(env.StartPeer("echo"));
    TPipeClient client;
    std::vector<int> sent;
    int messages = 0;
    client.OnPipeSent = [&](TPipeClient*, quint32, int size) { sent.push_back(size); };
    client.OnPipeMessage = [&](TPipeClient*, quint32, QIODevice*) { ++messages; };
    ASSERT_TRUE(client.Connect());
    ASSERT_TRUE(client.Write("hello", 5));
    // Neither callback may run inside Write. They come once WaitUntil lets events through.
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(messages, 0);
    ASSERT_TRUE(WaitUntil([&] { return messages == 1; }));
    // The report carries the size of the content as passed to Write, and it has come by the time
    // the echo arrives.
    EXPECT_EQ(sent, std::vector<int>{5});
    EXPECT_EQ(client.WriteCount(), 0);
    client.Disconnect();
    // After Disconnect a write is refused through its result, not by an exception.
    EXPECT_FALSE(client.Write("x", 1));
}

// Peers that misbehave: what the client reports and keeps.
TEST(PipeClient, BadPeers)
{
    struct Case {
        const char* mode;
        int error;           // 0: none expected
        bool stillConnected;
    };
    const Case cases[] = {
        {"die-mid-frame", PipeErrorBroken, false},
        {"oversized", PipeErrorTooLong, false},
        {"garbage", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        PipeEnv env;
        ASSERT_TRUE(env.StartPeer(c.mode));
        TPipeClientConnect connection(nullptr, 0, 0, TIdentity());
        Recorder rec;
        std::vector<QString> order;
        connection.OnMessage = rec.Handler();
        TPipeClient* client = connection.Client();
        // The connection has put its own handler here. It is kept so that the wrapper below can
        // record the error first and then pass it on.
        auto errorHandler = client->OnPipeError;
        client->OnPipeDisconnect = [&](TPipeClient*, quint32) { order.push_back("disconnect"); };
        client->OnPipeError = [&](TPipeClient* s, quint32 p, int context, int code) {
            order.push_back(QString("error %1 %2").arg(context).arg(code));
            // A broken pipe is recorded but withheld from the connection, so that it does not
            // start reconnecting and the client's own state can be checked. Other errors are
            // passed on.
            if (code != PipeErrorBroken)
                errorHandler(s, p, context, code);
        };
        if (c.error) {
            // The disconnect comes before the error, so waiting for the error as the last entry
            // makes sure that both are there.
            ASSERT_TRUE(WaitUntil([&] { return !order.empty() && order.back().startsWith("error"); }));
            EXPECT_EQ(order, (std::vector<QString>{"disconnect", QString("error 1 %1").arg(c.error)}));
            EXPECT_TRUE(rec.messages.empty());
            // Leaves 300 ms for a reconnection to show up. The peer must still have accepted just
            // the first connection.
            WaitUntil([] { return false; }, 300);
            EXPECT_EQ(env.Accepts(), 1);
        } else {
            ASSERT_TRUE(WaitUntil([&] { return rec.messages.size() == 1; }));
            WaitUntil([] { return false; }, 200);
            ASSERT_EQ(rec.messages.size(), 1u);
            // Unreadable content does not end the connection. It reaches the handler as one
            // message with an error text, under the code 5000.
            EXPECT_EQ(rec.messages[0].text19, "Fehler(V2S)");
            EXPECT_EQ(rec.messages[0].header.Code, 5000);
            // The same connection must still carry a proper message there and back after the bad
            // one.
            ASSERT_TRUE(connection.Send(5000, "weiter", 1, 5000));
            ASSERT_TRUE(WaitUntil([&] { return rec.messages.size() == 2; }));
            EXPECT_EQ(rec.messages[1].param3, "weiter");
        }
        EXPECT_EQ(client->Connected(), c.stillConnected);
    }
}

TEST(PipeClient, RefusesUnsafeFolderAndForeignPeer)
{
    // Variant 0 opens the runtime folder to group and others, which are the last two hex digits of
    // Qt's permission flags. Variant 1 expects a user id one above our own, so that our own peer
    // looks foreign.
    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant);
        PipeEnv env;
        ASSERT_TRUE(env.StartPeer("echo"));
        if (variant == 0)
            QFile::setPermissions(env.Runtime(), QFileDevice::Permissions(0x7777));
        else
            SetExpectedPeerUidHook([] { return ::geteuid() + 1; });
        TPipeClient client;
        EXPECT_FALSE(client.Connect());
        EXPECT_FALSE(client.Write("x", 1));
        // Restored within each round, because the hook is global and would otherwise affect later
        // connections.
        SetExpectedPeerUidHook({});
        // Gives the peer time to log something, so that the empty log shows that nothing was sent
        // to it.
        WaitUntil([] { return false; }, 100);
        EXPECT_TRUE(env.Logged().isEmpty());
        QFile::setPermissions(env.Runtime(), QFileDevice::Permissions(0x7700));
    }
}

TEST(PipeClient, RemoteServerIsRefusedAndOwnNameIsLocal)
{
    PipeEnv env;
    ASSERT_TRUE(env.StartPeer("echo"));
    TPipeClient client;
    client.SetServerName("anderer-rechner");
    EXPECT_FALSE(client.Connect());
    // The computer's own name counts as local whatever its case, so the upper-case form must
    // connect.
    client.SetServerName(ComputerName().toUpper());
    EXPECT_TRUE(client.Connect());
}

TEST(PipeClient, PropertyErrors)
{
    const QString invalid = "Invalid pipe name specified!";
    // The limit is 63 characters: 64 are refused, 63 accepted. An empty expected text means that
    // no exception comes.
    const std::pair<QString, QString> names[] = {
        {"", invalid}, {"a\\b", invalid}, {"a/b", invalid}, {QString(64, 'p'), invalid}, {QString(63, 'p'), ""}};
    TPipeClient client;
    for (const auto& [name, text] : names) {
        QString got;
        try {
            client.SetPipeName(name);
        } catch (const EPipeException& e) {
            got = e.Text();
        }
        EXPECT_EQ(got, text) << name.toStdString();
    }
    PipeEnv env;
    ASSERT_TRUE(env.StartPeer("echo"));
    // The loop above left the client with the name of 63 letters, so it needs the peer's name
    // again before it can connect.
    client.SetPipeName("TorvelPipeServer001");
    ASSERT_TRUE(client.Connect());
    // Both setters must refuse while connected, with the same text.
    for (int which = 0; which < 2; ++which) {
        QString got;
        try {
            if (which == 0)
                client.SetPipeName("Anders");
            else
                client.SetServerName("x");
        } catch (const EPipeException& e) {
            got = e.Text();
        }
        EXPECT_EQ(got, "Cannot change property when client is connected!");
    }
}

TEST(PipeClient, HubStartsOnceAndRestartsAfterKill)
{
    PipeEnv env;
    const QString hub = testsupport::ProgramFolder() + "/linkhub.exe";
    // The helper peer is copied under the hub's name, so the client finds and starts it as its
    // hub. No peer is started by the test itself.
    ASSERT_TRUE(QFile::copy(testsupport::HelperProgram("pipepeer"), hub));
    QFile::setPermissions(hub, QFileDevice::Permissions(0x7500));
    TPipeClientConnect connection(nullptr, 0, 0, TIdentity());
    EXPECT_TRUE(connection.Client()->Connected());
    EXPECT_EQ(env.Starts(), 1);
    const qint64 pid = env.PeerPid();
    ASSERT_GT(pid, 0);
    ::kill(pid_t(pid), SIGKILL);
    // Both conditions are needed: the start is counted before the connection to the new hub is
    // necessarily up.
    ASSERT_TRUE(WaitUntil([&] { return env.Starts() == 2 && connection.Client()->Connected(); }, 20000));
    // The first connection is not counted as an attempt, only the reconnection after the kill.
    EXPECT_EQ(connection.Attempts(), 1);
    ASSERT_TRUE(connection.Send(5000, "nach", 1, 5000));
    ASSERT_TRUE(WaitUntil([&] { return env.Logged().size() == 1; }));
}

TEST(PipeClient, UntrustedHubIsNotStarted)
{
    PipeEnv env;
    const QString hub = testsupport::ProgramFolder() + "/linkhub.exe";
    ASSERT_TRUE(QFile::copy(testsupport::HelperProgram("pipepeer"), hub));
    // The group may write to this file, unlike the hub in the test before. The client must then
    // not start it, and with no hub running Send fails.
    QFile::setPermissions(hub, QFileDevice::Permissions(0x7770));
    TPipeClientConnect connection(nullptr, 0, 0, TIdentity());
    EXPECT_FALSE(connection.Client()->Connected());
    EXPECT_FALSE(connection.Send(5000, "x", 1, 5000));
    EXPECT_EQ(env.Starts(), 0);
}

TEST(PipeClient, TwentyReconnectionsThenOneBox)
{
    PipeEnv env;
    ASSERT_TRUE(env.StartPeer("close-at-once"));
    qint64 fakeTick = 0;
    // Each query of the time moves it on by 25 and sleeping does nothing, so the pauses between
    // reconnections pass without real waiting.
    SetTickHook([&] { return fakeTick += 25; });
    SetSleepHook([](int) {});
    QStringList boxes;
    // The box hook is global, so the one in place is kept and put back at the end.
    const TMessageBoxHook savedHook = MessageBoxHook();
    SetMessageBoxHook([&](const TMessageBoxRequest& r) {
        boxes << r.text;
        return TMessageBoxAnswer();
    });
    {
        TPipeClientConnect connection(nullptr, 0, 0, TIdentity());
        EXPECT_TRUE(WaitUntil([&] { return !boxes.isEmpty(); }, 30000));
        // Another half second, in which a second box or a further attempt would show.
        WaitUntil([] { return false; }, 500);
        // The first connection and 20 reconnections make the 21 accepts checked below. The counter
        // reaches 21 as well, because the attempt that ends in the box is counted without
        // connecting.
        EXPECT_EQ(connection.Attempts(), 21);
    }
    // The hooks refer to local variables, so they are taken out before the test returns, but after
    // the connection is gone.
    SetMessageBoxHook(savedHook);
    SetTickHook({});
    SetSleepHook({});
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].toStdString(), kBrokenText.toStdString());
    EXPECT_EQ(env.Accepts(), 21);
}
