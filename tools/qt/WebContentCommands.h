#pragma once
// Downloaded content from the outside, against the hosts of the network
// settings ("Options.Network.xml" in the per-user data folder) or these
// options: --host H (download host), --pn-host H (notification host),
// --site H (maker's site host), --ca FILE, --loopback-http.
//   tavro-qt download NAME...    registers each content object and prints
//     "announced d|l PATH" per announcement and "error CODE" per error
//     record; the staged copies are stored when the command ends.
//   tavro-qt resource NAME       the missing-resource handler: "fetched: yes|no".
//   tavro-qt banner [--click]    the tool-bar banner: "entry LINE1|LINE2|URL"
//     per entry of the current theme, "banner: shown|hidden"; --click
//     clicks it ("opened URL" for what it opens).
//   tavro-qt notification [--click]  the tool-bar notification:
//     "notification: none" or "notification: ID" and "line N TEXT";
//     --click clicks its button ("opened URL", "dismissed: yes|no").
// Exit 0, 1 when nothing was fetched or shown, 2 on a usage error.

namespace TavroQt {

int WebContentCommand(int argc, char** argv);
extern const char* const kWebContentUsage;

}  // namespace TavroQt
