// The busy cursor of long work and a scope that shows it.
#pragma once

// The busy cursor of long work. Four pictures of the glyph registry
// ("crCursor_ajax01" to "crCursor_ajax04") fill the screen cursor slots
// -4997 to -4994 on first use. Calls do not nest: the last call decides, and
// at most one application override cursor is set. Calls off the main thread
// do nothing.

enum TScreenCursor : int { crDefault = 0, crAjax01 = -4997, crAjax02 = -4996, crAjax03 = -4995, crAjax04 = -4994 };

void ShowBusyCursor();     // slot -4995
void SetAjaxCursor01();    // slot -4997
void SetAjaxCursor04();    // slot -4994
void ResetScreenCursor();  // the default cursor
// The slot the screen shows now (crDefault without a busy cursor).
int CurrentScreenCursor();
// Program end: the default cursor again and the slots emptied.
void FinalizeBusyCursor();

// The busy cursor for the lifetime of the object.
struct TBusyCursorScope {
    TBusyCursorScope() { ShowBusyCursor(); }
    ~TBusyCursorScope() { ResetScreenCursor(); }
    TBusyCursorScope(const TBusyCursorScope&) = delete;
    TBusyCursorScope& operator=(const TBusyCursorScope&) = delete;
};
