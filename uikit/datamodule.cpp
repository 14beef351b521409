// The list of living data modules.
#include "uikit/datamodule.h"

namespace {
// Keeps the living modules in a local static, built on first use, so even a module constructed
// during static initialization finds it.
QList<TDataModule*>& Modules()
{
    static QList<TDataModule*> modules;
    return modules;
}
} // namespace

TDataModule::TDataModule(QObject* parent) : QObject(parent) { Modules().append(this); }

TDataModule::~TDataModule() { Modules().removeOne(this); }

const QList<TDataModule*>& TDataModule::DataModules() { return Modules(); }
