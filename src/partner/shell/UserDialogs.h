// The dialogs a user answers: the program's own choosers installed as the windows layer's answerers
// for the open, save, folder and colour dialogs. Each runs as a modal window on the calling thread;
// the thread's other windows take no input meanwhile, so no second dialog can be asked for while one
// is up. Installed once at start by the program (tests install their own scripts instead).
#pragma once

#include "win32/color_dialog.h"
#include "win32/dialogs.h"
#include "win32/file_dialog.h"

void InstallUserDialogs();

Win32FileDialogAnswer AnswerFileDialogWithChooser(const Win32FileDialogCall& call, void* context);
Win32FolderAnswer AnswerFolderDialogWithChooser(const BROWSEINFOW& info, void* context);
Win32ColorAnswer AnswerColorDialogWithChooser(const CHOOSECOLORW& request, void* context);
