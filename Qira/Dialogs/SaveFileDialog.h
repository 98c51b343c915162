#pragma once
// The save chooser now lives with the other file choosers.
#include "Qira/Dialogs/FileDialogs.h"
