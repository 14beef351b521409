#pragma once
// Moved to editcontrols/messageboxform.h; this name goes once no file includes it.
#include "editcontrols/messageboxform.h"
