#pragma once
// tavro-qt's dialog commands, offscreen or on a virtual X screen:
//
//   tavro-qt dialog NAME [--answer STEP]... [--theme dark|light] [--scale S] [-o OUT.png]
//                   [--text T] [--errors N] [--buttons 3|11|N] [--focus N] [--title T] [--width W]
//                   [--file PATH] [--open FILE] [--pages N --current K] [--zoom MODE,FACTOR]
//                   [--range MIN,MAX] [--page N] [--store DIR]
//     builds dialog NAME (error, info, question, progress, password, docinfo,
//     goto, pagerange, zoom, options, uiscale, about, link, stamp, watermark,
//     signatures) and runs it modally
//     (error, info and question through the functions every part of the
//     reader calls). Each STEP acts on the dialog shown, in order, through
//     Qt Test: "type:TEXT" into its focused field, "key:NAME" (a key
//     sequence such as Return, Escape, Ctrl+C), "click:LABEL" (a button's
//     text without "&", or "close" for a frameless dialog's close button),
//     "set:FIELD=VALUE" (a named field of the dialog), "close" (as the title
//     bar's close button), "select:FIELD=N" (a list's row whose number is
//     N, else row N; a table's row N), "remove:PATH" (deletes a file between
//     two steps). A step that ends the dialog hands the rest to the
//     next dialog shown (password --open). A dialog still open after the
//     steps is rejected. Then one "FIELD: VALUE" line per getter and
//     "result: N" (the exec or Ask result). Notices and errors the dialog
//     shows on its own print as "notice: TEXT" and "error: TEXT". -o writes
//     a grab of the dialog before the step that ended it (or after the last
//     step). password --open FILE opens FILE in the main window, the steps
//     answering its password prompts. --file PATH answers every file
//     chooser. link --pages N: the add link dialog of an N-page document;
//     stamp: the add stamp dialog; watermark --open FILE [--page N]: the
//     add watermark dialog on FILE's page N, -o also writing the preview to
//     OUT-preview.png and printing "placed X Y W H" (the watermark's
//     bounding box on it); signatures --store DIR [--open FILE]: the
//     signatures dialog over the certificate store DIR (FILE's document
//     checks the chosen certificate; without it none passes), "result: N"
//     being ChooseCertificate's. Exit 0; 1 when a step cannot be done
//     or no dialog shows within a minute; 2 for a usage error.
//
//   tavro-qt progress --levels SCRIPT [--range MIN,MAX] [--no-cancel]
//     a progress panel driven by a monitor from a worker thread; SCRIPT is
//     steps separated by ";": "show", "set N", "msg TEXT", "hide", "abort"
//     (the user presses Cancel twice). One "STEP | label: TEXT | bar: N"
//     line per step, then "aborted: N" (the panel's Aborted signals) and
//     "monitor-aborted: yes|no".
//
//   tavro-qt properties FILE
//     the Document Information command on FILE's view, its dialog answered
//     by capturing the properties: "Title: ", "Author: ", "Subject: ",
//     "Keywords: " lines (values as they are, line breaks included), then
//     "clean: yes|no" (the view's undo stack).

namespace TavroQt {

int DialogCommand(int argc, char** argv);
int ProgressCommand(int argc, char** argv);
int PropertiesCommand(int argc, char** argv);

}  // namespace TavroQt
