/*
 * Gives callers one shared setup, built on the first call.
 */
#include "partlines/drawingsetup.h"

TPartsDataDrawingSetup& PartsDataDrawingSetup()
{
    static TPartsDataDrawingSetup setup;
    return setup;
}
