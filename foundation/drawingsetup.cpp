// The one setup of how article rows and cells are drawn.
#include "foundation/drawingsetup.h"

TPartsDataDrawingSetup& PartsDataDrawingSetup()
{
    static TPartsDataDrawingSetup setup;
    return setup;
}
