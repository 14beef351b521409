#pragma once
// Moved to uikit/linecalculator.h; this name goes once no file includes it.
#include "uikit/linecalculator.h"
