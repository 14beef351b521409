// The program's application object, the last net for exceptions from event handlers.
#pragma once
#include <QApplication>

// The program's application object: the last net for exceptions that an
// event handler let through; they are shown by the application's exception
// handler instead of ending the program.
class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
