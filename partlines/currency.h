#pragma once
// Moved to foundation/currency.h; this name goes once no file includes it.
#include "foundation/currency.h"
