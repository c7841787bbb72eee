/*
 * Translates the editor's requests into Win32's file dialogs and message box, and their results
 * back. prepareFileDialog fills the strings of a FileDialogSetup first and then points the dialog
 * structure into them, so the setup must stay alive and unchanged until the dialog returns. Both
 * run functions block until the user has answered.
 */
#include "ui/win32/dialogs.h"

#include <new>

#include "platform/text.h"

namespace quor {

void prepareFileDialog(FileDialogSetup& setup, win32::HWND owner, const FileDialogRequest& request) {
  // Builds pairs of zero-terminated strings closed by one more zero: Audio with *.wav becomes
  // Audio, 0, *.wav, 0, 0. The zeros are appended as single characters, since a string literal
  // would end at the first.
  setup.filter.clear();
  for (int i = 0; i < request.filterCount; ++i) {
    setup.filter += utf8ToUtf16(request.filters[i].description ? request.filters[i].description : "");
    setup.filter += u'\0';
    setup.filter += utf8ToUtf16(request.filters[i].patterns ? request.filters[i].patterns : "");
    setup.filter += u'\0';
  }
  setup.filter += u'\0';
  setup.title = utf8ToUtf16(request.title ? request.title : "");
  setup.defaultExtension = utf8ToUtf16(request.defaultExtension ? request.defaultExtension : "");
  // The buffer is input as well as output; an empty string presets no file name.
  setup.path[0] = u'\0';

  win32::OPENFILENAMEW& d = setup.dialog;
  d = win32::OPENFILENAMEW{};
  d.lStructSize = sizeof(win32::OPENFILENAMEW);
  d.hwndOwner = owner;
  d.lpstrFilter = request.filterCount > 0 ? setup.filter.c_str() : nullptr;
  d.nFilterIndex = 1;
  d.lpstrFile = setup.path;
  d.nMaxFile = kDialogPathUnits;
  d.lpstrInitialDir = nullptr;
  d.lpstrTitle = setup.title.c_str();
  d.Flags = request.flags;
  d.lpstrDefExt = request.defaultExtension ? setup.defaultExtension.c_str() : nullptr;
}

bool runFileDialog(win32::HWND owner, const FileDialogRequest& request, std::string& pathUtf8) {
  // The setup holds an 8 KB path buffer: on the heap, not on the stack of
  // a window procedure.
  auto* setup = new (std::nothrow) FileDialogSetup();
  if (!setup) return false;
  prepareFileDialog(*setup, owner, request);
  const bool save = request.kind == FileDialogKind::kSave;
  const bool chosen = (save ? win32::GetSaveFileNameW(&setup->dialog) : win32::GetOpenFileNameW(&setup->dialog)) != 0;
  if (chosen) pathUtf8 = utf16ToUtf8(setup->path, kDialogPathUnits);
  delete setup;
  // After a cancel pathUtf8 keeps its old content, so callers must go by the result. A choice that
  // converts to an empty path counts as none.
  return chosen && !pathUtf8.empty();
}

win32::UINT messageBoxType(const MessageBoxRequest& request) {
  win32::UINT type = request.buttons == MessageBoxButtons::kYesNo ? win32::MB_YESNO : win32::MB_OK;
  if (request.icon == MessageBoxIcon::kQuestion) type |= win32::MB_ICONQUESTION;
  return type;
}

MessageBoxAnswer messageBoxAnswer(int result) {
  switch (result) {
    case win32::IDOK:
      return MessageBoxAnswer::kOk;
    case win32::IDYES:
      return MessageBoxAnswer::kYes;
    case win32::IDNO:
      return MessageBoxAnswer::kNo;
    default:
      // A failed MessageBoxW returns 0 and ends here, so a failure is never taken for a yes.
      return MessageBoxAnswer::kCancel;
  }
}

MessageBoxAnswer runMessageBox(win32::HWND owner, const MessageBoxRequest& request) {
  const std::u16string text = utf8ToUtf16(request.text ? request.text : "");
  const std::u16string caption = utf8ToUtf16(request.caption ? request.caption : "");
  return messageBoxAnswer(win32::MessageBoxW(owner, text.c_str(), caption.c_str(), messageBoxType(request)));
}

}  // namespace quor
