#include "tablegrids/colselector.h"

#include "tablegrids/dbgrid.h"

namespace {
QPointer<TColSelectBase> g_open;
}

TColSelectBase::~TColSelectBase()
{
    if (g_open == this)
        g_open = nullptr;
}

TColSelectBase* TColSelectBase::Open() { return g_open.data(); }

void TColSelectBase::showEvent(QShowEvent* event)
{
    g_open = this;
    TForm::showEvent(event);
}

void TColSelectBase::hideEvent(QHideEvent* event)
{
    if (g_open == this)
        g_open = nullptr;
    TForm::hideEvent(event);
}
