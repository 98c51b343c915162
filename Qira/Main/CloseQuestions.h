#pragma once
// The question put before a modified document's tab closes: save it, close
// it without saving, or keep it open.

class QWidget;

namespace Corvane::Qira {

class MainDocView;

// Whether the tab may close: asked only for a modified PDF document (the
// typing of a focused field editor is sent first, so that it counts). Yes
// saves first (a document on a working copy, or a read-only one, through
// Save As) and a failed or cancelled save keeps the tab; No closes; Cancel
// keeps it. dueToError: the view reported an inconsistency, so the question
// says so and the tab closes whatever the answer, unless saving fails.
bool SaveBeforeClosing(MainDocView& view, bool dueToError, QWidget* parent);

}  // namespace Corvane::Qira
