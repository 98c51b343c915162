// The headers most of tavro-qt's command files parse, compiled once for the
// program: the application's precompiled Qt headers, Qt Test (the dialog and
// input commands drive widgets through it) and the application classes
// nearly every command opens a document or a window with.
#pragma once

#include "Qira/QtPch.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QTest>
#include <QTimer>

#include "Qira/Common/Common.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Main/Application.h"
#include "Qira/Main/Startup.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Widgets/MainWindow.h"
#include "Qira/Wrappers/PdfDocument.h"
