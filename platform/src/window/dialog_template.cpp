/*
 * Turns the bytes of an extended dialog template into a DialogTemplate in one forward pass. The
 * order of the reads is the format itself, so a field that is not wanted must still be read to
 * reach the next.
 */
#include "window/dialog_template.h"

namespace platform {
namespace {

DialogItemTemplate ReadItem(TemplateReader& reader) {
  DialogItemTemplate item;
  reader.AlignToDword();
  reader.Dword();  // help id
  item.exStyle = reader.Dword();
  item.style = reader.Dword();
  item.x = reader.Short();
  item.y = reader.Short();
  item.cx = reader.Short();
  item.cy = reader.Short();
  item.id = reader.Dword();
  item.windowClass = reader.Name();
  item.title = reader.Name();
  reader.Skip(reader.Word());  // creation data
  return item;
}

}  // namespace

std::optional<DialogTemplate> ParseDialogTemplate(std::string_view bytes) {
  TemplateReader reader(bytes);
  DialogTemplate dialog;
  const WORD version = reader.Word();
  const WORD signature = reader.Word();
  // A plain template starts with its style instead of this version and signature pair, and is
  // refused here.
  if (version != 1 || signature != 0xFFFF) return std::nullopt;
  reader.Dword();  // help id
  dialog.exStyle = reader.Dword();
  dialog.style = reader.Dword();
  const WORD itemCount = reader.Word();
  dialog.x = reader.Short();
  dialog.y = reader.Short();
  dialog.cx = reader.Short();
  dialog.cy = reader.Short();
  dialog.menu = reader.Name();
  dialog.windowClass = reader.Name();
  dialog.title = reader.String();
  // These fields are in the bytes only with DS_SETFONT; reading them without it would eat into the
  // first item.
  if (dialog.style & DS_SETFONT) {
    dialog.pointSize = reader.Word();
    dialog.weight = reader.Word();
    dialog.italic = reader.Byte();
    dialog.charSet = reader.Byte();
    dialog.face = reader.String();
  }
  for (WORD i = 0; i < itemCount && !reader.Failed(); ++i) dialog.items.push_back(ReadItem(reader));
  if (reader.Failed()) return std::nullopt;
  return dialog;
}

}  // namespace platform
