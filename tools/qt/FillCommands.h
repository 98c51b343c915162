#pragma once
// tavro-qt's form-filling commands over the main window offscreen:
//
//   tavro-qt fill FILE OUT NAME VALUE [NAME VALUE]... [--undo N] [--redo N] [--decline-signed]
//     each field filled through its item on the page: a check box clicked
//     when "on"/"off" asks for the other state, a text field typed into
//     (then left); then N undo and N redo steps, and Save As OUT through the
//     view. Questions about a signed document are answered yes, or no with
//     --decline-signed. Prints "undo steps N" (the steps the view can undo
//     before the save).
//   tavro-qt focus-walk FILE N
//     N steps of the view's field focus walk (what Tab does in a form), one
//     "PAGE INDEX NAME" line each: the page, the field's index in the page's
//     field list and its full name of the item that became active ("- -1 -"
//     when none did).

namespace TavroQt {

int FillCommand(int argc, char** argv);
int FocusWalkCommand(int argc, char** argv);

}  // namespace TavroQt
