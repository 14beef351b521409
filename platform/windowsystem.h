// What the window system the program runs on can show.
#pragma once

// False on an X display without a compositing manager: there a window's opacity is
// ignored, so a half-transparent window shows solid. True elsewhere (Wayland,
// offscreen, an X display with a compositor).
bool TranslucentWindowsShown();
