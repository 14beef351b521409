// A second process on a data folder for the table layer's tests.
//   dbhelper hold <folder> <table> <id> <field> <value>
//       edits record <id>, prints "LOCKED", waits for a line on stdin, sets the field, posts, prints "POSTED"
//   dbhelper killpost <folder> <table> <id> <field> <value>
//       edits record <id>, sets the field and stops inside the post's transaction ("IN_POST") until killed
#include "platform/db/dbconnection.h"
#include "platform/db/sqltable.h"

#include <QCoreApplication>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 7) {
        std::fprintf(stderr, "usage: dbhelper hold|killpost folder table id field value\n");
        return 2;
    }
    const QString mode = QString::fromLocal8Bit(argv[1]);
    try {
        db::DbConnection conn;
        conn.Open(QString::fromLocal8Bit(argv[2]));
        db::SqlTable table(&conn, QString::fromLocal8Bit(argv[3]));
        table.Open();
        if (!table.Locate("ID", QString::fromLocal8Bit(argv[4]))) {
            std::printf("NOTFOUND\n");
            return 1;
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
        table.FieldByName(QString::fromLocal8Bit(argv[5]))->SetAsString(QString::fromLocal8Bit(argv[6]));
        table.Post();
        std::printf("POSTED\n");
        std::fflush(stdout);
    } catch (const db::DbError& e) {
        std::printf("ERROR %s\n", e.what());
        return 1;
    }
    return 0;
}
