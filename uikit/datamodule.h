// A holder of non-visual components that lists itself while it lives.
#pragma once
#include <QList>
#include <QObject>

// A holder of non-visual components (its children); it lists itself while it lives.
class TDataModule : public QObject {
    Q_OBJECT
public:
    explicit TDataModule(QObject* parent = nullptr);
    ~TDataModule() override;
    // The living data modules, oldest first.
    static const QList<TDataModule*>& DataModules();
};
