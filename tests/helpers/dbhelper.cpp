// A second process on a data folder for the table layer's tests.
//   dbhelper hold <folder> <types> <table> <id> <field> <value>
//       edits record <id>, prints "LOCKED", waits for a line on stdin, sets the field, posts, prints "POSTED"
//   dbhelper killpost <folder> <types> <table> <id> <field> <value>
//       edits record <id>, sets the field and stops inside the post's transaction ("IN_POST") until killed
//   dbhelper increment <folder> <types> <table> <id> <field> <n>
//       n times: edits record <id> (waiting 5 ms and trying again while it is locked), adds 1 to
//       the field and posts; then appends n records of its own; prints "DONE"
#include "platform/db/dbconnection.h"
#include "platform/db/sqltable.h"

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

namespace {

void EditWhenFree(db::SqlTable& table)
{
    for (;;) {
        try {
            table.Edit();
            return;
        } catch (const db::DbError& e) {
            if (e.kind() != db::ErrorKind::RecordLocked)
                throw;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 8) {
        std::fprintf(stderr, "usage: dbhelper hold|killpost|increment folder types table id field value\n");
        return 2;
    }
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString field = QString::fromLocal8Bit(argv[6]);
    const QString value = QString::fromLocal8Bit(argv[7]);
    try {
        db::DbConnection conn;
        conn.Open(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]).toInt());
        db::SqlTable table(&conn, QString::fromLocal8Bit(argv[4]));
        table.Open();
        if (!table.Locate("ID", QString::fromLocal8Bit(argv[5]))) {
            std::printf("NOTFOUND\n");
            return 1;
        }
        if (mode == "increment") {
            const int n = value.toInt();
            const db::Bookmark record = table.GetBookmark();
            for (int i = 0; i < n; ++i) {
                table.GotoBookmark(record);
                EditWhenFree(table);
                table.FieldByName(field)->SetAsInteger(table.FieldByName(field)->AsInteger() + 1);
                table.Post();
            }
            for (int i = 0; i < n; ++i) {
                table.Append();
                table.FieldByName("NAME")->SetAsString(QString("Helfer %1/%2").arg(QCoreApplication::applicationPid()).arg(i));
                table.Post();
            }
            std::printf("DONE\n");
            return 0;
        }
        table.Edit();
        std::printf("LOCKED\n");
        std::fflush(stdout);
        if (mode == "hold") {
            std::string line;
            std::getline(std::cin, line);
        } else {
            db::DbConnection::SetPostHook([] {
                std::printf("IN_POST\n");
                std::fflush(stdout);
                for (;;)
                    std::this_thread::sleep_for(std::chrono::seconds(1));
            });
        }
        table.FieldByName(field)->SetAsString(value);
        table.Post();
        std::printf("POSTED\n");
        std::fflush(stdout);
    } catch (const db::DbError& e) {
        std::printf("ERROR %s\n", e.what());
        return 1;
    }
    return 0;
}
