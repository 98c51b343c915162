// The headers most of the application's test files parse, compiled once for
// the whole test program: the application's own precompiled Qt headers, the
// test frameworks and the document, view and window classes.
#pragma once

#include "Qira/QtPch.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "Qira/Dialogs/MessageDialogs.h"
#include "Qira/Main/Application.h"
#include "Qira/Options/MainUIOptions.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Widgets/MainWindow.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "varn/dal/Document.h"
