// The editor's modal dialogs on Win32: the common open and save dialogs
// (GetOpenFileNameW / GetSaveFileNameW) and message boxes (MessageBoxW),
// translated from the portable requests of editor/platform.h.
// [ui-thread] The dialogs are modal: they pump the thread's messages, so
// the editor keeps painting (and may be resized) while one is open. The
// window's platform services (editor_window.h) hand the answer to the
// editor's continuation as soon as these calls return.
#pragma once
#if defined(_WIN32)
#include <string>

#include "editor/platform.h"
#include "ui/win32/win32_ui_api.h"

namespace quor {

inline constexpr int kDialogPathUnits = 4096;

// Everything one dialog call reads, in one place: the OPENFILENAMEW points
// into the strings and the path buffer beside it, so a setup is filled in
// place and never copied.
struct FileDialogSetup {
  FileDialogSetup() = default;
  FileDialogSetup(const FileDialogSetup&) = delete;
  FileDialogSetup& operator=(const FileDialogSetup&) = delete;

  std::u16string filter;  // description, patterns, ... each zero-terminated, one more zero at the end
  std::u16string title;
  std::u16string defaultExtension;
  char16_t path[kDialogPathUnits] = {};  // starts empty, receives the choice
  win32::OPENFILENAMEW dialog{};
};

// Fills the setup for the request, owned by `owner` (may be null): the
// first filter preselected, no initial folder, an empty path buffer.
void prepareFileDialog(FileDialogSetup& setup, win32::HWND owner, const FileDialogRequest& request);

// Shows the dialog; true with the chosen path in UTF-8, false when the user
// cancels or the dialog cannot be shown.
bool runFileDialog(win32::HWND owner, const FileDialogRequest& request, std::string& pathUtf8);

// MessageBoxW's type word for the request: MB_OK or MB_YESNO, with
// MB_ICONQUESTION where asked.
win32::UINT messageBoxType(const MessageBoxRequest& request);
// The answer a MessageBoxW result stands for; 0 (no box) and anything
// unexpected count as kCancel.
MessageBoxAnswer messageBoxAnswer(int result);

// Shows the message box, owned by `owner` (may be null).
MessageBoxAnswer runMessageBox(win32::HWND owner, const MessageBoxRequest& request);

}  // namespace quor
#endif
