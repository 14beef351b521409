// The copy and paste commands of the text pop-up menus, aware of file links.
#pragma once

class QWidget;
class ToxPopupMenu;

// The copy and paste commands of the text pop-up menus. Copy: two or more
// linked files go to the clipboard; one is offered for copying to a folder
// (cancelled: to the clipboard); none: the control's own copy. Paste into a
// rich text edit: files on the clipboard become "file://" links, one a line;
// otherwise the control's own paste.
void PopupMenuCopy(QWidget* control);
// The copy command of a menu: for the control the menu was opened on.
void PopupMenuCopy(ToxPopupMenu* menu);
void PopupMenuPaste(QWidget* control);
