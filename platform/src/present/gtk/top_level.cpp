// Top-level windows: a GtkWindow that is not resizable, with the window's
// class as WM_CLASS, its title, small icon, menu bar and client area.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include "present/gtk/client_area.h"
#include "present/gtk/shown_window.h"
#include "window/icons.h"
#include "window/menus.h"
#include "window/user_input.h"
#include "window/window_classes.h"

namespace platform {
namespace {

GQuark CommandQuark() {
  // The quark is looked up once and then reused, so BuildMenu and OnMenuItem share one key for the
  // command id.
  static const GQuark s_quark = g_quark_from_static_string("quillow-command");
  return s_quark;
}

void OnMenuItem(GtkMenuItem* item, gpointer window) {
  const auto id = GPOINTER_TO_UINT(g_object_get_qdata(G_OBJECT(item), CommandQuark()));
  ChooseMenuItem(static_cast<HWND>(window), id);
}

// The close box and Alt+F4 ask; the program decides.
gboolean OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer window) {
  PressCloseBox(static_cast<HWND>(window));
  // TRUE stops GTK's default handling, which would destroy the window before the program has
  // decided.
  return TRUE;
}

// Builds one level and recurses for popups, each of which becomes a plain menu. An entry with a
// popup gets neither id nor handler, so opening a submenu chooses no command.
GtkWidget* BuildMenu(const std::vector<MenuItem>& items, HWND window, bool bar) {
  GtkWidget* menu = bar ? gtk_menu_bar_new() : gtk_menu_new();
  for (const MenuItem& item : items) {
    GtkWidget* entry = gtk_menu_item_new_with_mnemonic(MnemonicText(DisplayText(item.text)).c_str());
    if (item.popup) {
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(entry), BuildMenu(item.items, window, false));
    } else {
      g_object_set_qdata(G_OBJECT(entry), CommandQuark(), GUINT_TO_POINTER(item.id));
      g_signal_connect(entry, "activate", G_CALLBACK(OnMenuItem), window);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
  }
  return menu;
}

void SetIcon(GtkWindow* gtkWindow, HICON icon) {
  const Icon* found = FindIcon(icon);
  if (found == nullptr || found->iconFile.empty()) return;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("ico", nullptr);
  if (loader == nullptr) return;
  // The picture is complete only after the close, so a failed write or close leaves the window
  // without this icon. The loader owns the picture; the window takes its own reference, which lets
  // the loader go right after.
  if (gdk_pixbuf_loader_write(loader, found->iconFile.data(), found->iconFile.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    if (GdkPixbuf* picture = gdk_pixbuf_loader_get_pixbuf(loader))
      gtk_window_set_icon(gtkWindow, picture);
  }
  g_object_unref(loader);
}

// Dialogs take the class of the program that owns them, so a desktop groups
// them with its window.
std::string WmClass(const Window& window) {
  // Follows owners upwards: a dialog owned by a dialog owned by a window of class "Main" gets
  // "Main". A dialog whose owner is not found keeps the dialog class.
  if (window.className != kDialogClass) return window.className;
  const Window* owner = FindWindowData(window.owner);
  return owner != nullptr ? WmClass(*owner) : window.className;
}

}  // namespace

ShownTopLevel BuildTopLevel(const Window& window, GtkWindow* owner) {
  ShownTopLevel shown;
  shown.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* gtkWindow = GTK_WINDOW(shown.window);
  const std::string wmClass = WmClass(window);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS  // the only way to give one window its own WM_CLASS
  gtk_window_set_wmclass(gtkWindow, wmClass.c_str(), wmClass.c_str());
  G_GNUC_END_IGNORE_DEPRECATIONS
  gtk_window_set_resizable(gtkWindow, FALSE);
  shown.title = DisplayText(window.text);
  gtk_window_set_title(gtkWindow, shown.title.c_str());
  SetIcon(gtkWindow, window.smallIcon);
  if (owner != nullptr) {
    gtk_window_set_transient_for(gtkWindow, owner);
    gtk_window_set_type_hint(gtkWindow, GDK_WINDOW_TYPE_HINT_DIALOG);
  }
  // Centring needs the transient parent set above; without an owner, or without DS_CENTER, the
  // window goes to its own rectangle's corner.
  if (owner != nullptr && window.className == kDialogClass && (window.style & DS_CENTER))
    gtk_window_set_position(gtkWindow, GTK_WIN_POS_CENTER_ON_PARENT);
  else
    gtk_window_move(gtkWindow, window.rect.left, window.rect.top);

  // A client rectangle starts at 0,0, so right and bottom are the width and height of the area.
  RECT client;
  GetClientRect(window.handle, &client);
  shown.area = NewClientArea(client.right, client.bottom);
  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  if (!window.menu.empty())
    gtk_box_pack_start(GTK_BOX(column), BuildMenu(window.menu, window.handle, true), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(column), shown.area, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(shown.window), column);
  // Shows the column and its contents but not the window, which stays hidden until the caller
  // shows it.
  gtk_widget_show_all(column);
  g_signal_connect(shown.window, "delete-event", G_CALLBACK(OnDeleteEvent), window.handle);
  return shown;
}

}  // namespace platform
