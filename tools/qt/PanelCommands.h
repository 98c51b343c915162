#pragma once
// tavro-qt's side panel commands, over the main window and its controller
// offscreen:
//
//   tavro-qt docks FILE -o OUT.png [--left thumbs|outline|attachments|collapsed]
//                  [--right annotations|signatures|features|collapsed] [--theme dark|light]
//     FILE opened into a tab, the panels chosen as a user would choose
//     them, the window grabbed into OUT.png and one "dock NAME: X Y W H"
//     line each for the two docks, their tab bars and panel stacks
//     ("dock NAME: hidden" for one not shown).
//   tavro-qt panel FILE --signatures
//     the cards of the digital signatures panel, one line each:
//     "FIELD: STATUS signer: NAME time: ISO+-hh:mm modified: yes|no", then
//     the card's detail texts, indented.

#include <QString>

namespace Corvane::Qira {
class MainController;
}

namespace TavroQt {

// Opens the file into a tab of the controller's main window (offscreen) and
// shows the window; false, reported on standard error, when it did not open.
bool OpenInMainWindow(Corvane::Qira::MainController& controller, const QString& file);

int DocksCommand(int argc, char** argv);
int PanelCommand(int argc, char** argv);

}  // namespace TavroQt
