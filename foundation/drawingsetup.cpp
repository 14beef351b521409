#include "foundation/drawingsetup.h"

TPartsDataDrawingSetup& PartsDataDrawingSetup()
{
    static TPartsDataDrawingSetup setup;
    return setup;
}
