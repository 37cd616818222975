#pragma once
// The main window's load handler: brings the window as created into its
// working state from the settings and the language folder, before it is shown.

#include "CommandLine.h"
#include "Form1.h"

// Throws StartUpError naming the file when a button picture cannot be loaded.
void form_load(Form1 &form);

// Runs the whole start-up: creates the window, loads it and shows it. On
// failure the message goes to a message box with the application's title and
// to standard error, and the result is a non-zero exit status; otherwise the
// event loop's status. An exception while the program runs is not a failed
// start: it leaves this function.
int runSkalvo(const BarFactory &barFactory = createProgressBar);

// The same, for a command line: a line that cannot be followed is reported
// the same way (standard error and a message box) with exit status 2 and no
// window; a folder becomes the working folder before the lists are created,
// and a picture given in it is selected in the file list.
int runSkalvo(const CommandLine &commandLine, const BarFactory &barFactory = createProgressBar);
