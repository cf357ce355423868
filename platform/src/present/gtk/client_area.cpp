/*
 * Keeps a fixed-size container whose children carry their own rectangles as object data.
 * PlaceInClientArea stores a rectangle on the child, then adds the child or queues a resize. The
 * next layout pass reaches SizeAllocate, which hands out the stored rectangles, and Draw uses the
 * same ones as clips. A child without a stored rectangle is neither allocated nor drawn.
 */
#include "present/gtk/client_area.h"

#include <algorithm>

namespace {

struct QuillowClientArea {
  GtkFixed parent;
  int width;
  int height;
};

struct QuillowClientAreaClass {
  GtkFixedClass parentClass;
};

G_DEFINE_TYPE(QuillowClientArea, quillow_client_area, GTK_TYPE_FIXED)

GQuark RectQuark() {
  static const GQuark s_quark = g_quark_from_static_string("quillow-rect");
  return s_quark;
}

QuillowClientArea* AsArea(GtkWidget* widget) {
  return G_TYPE_CHECK_INSTANCE_CAST(widget, quillow_client_area_get_type(), QuillowClientArea);
}

// The container asks for the client size only: a long label or a large
// child never grows the window.
void PreferredWidth(GtkWidget* widget, gint* minimum, gint* natural) {
  *minimum = *natural = AsArea(widget)->width;
}

void PreferredHeight(GtkWidget* widget, gint* minimum, gint* natural) {
  *minimum = *natural = AsArea(widget)->height;
}

void AllocateChild(GtkWidget* child, gpointer) {
  const auto* rect = static_cast<const GdkRectangle*>(g_object_get_qdata(G_OBJECT(child), RectQuark()));
  if (rect == nullptr || !gtk_widget_get_visible(child)) return;
  // GTK wants to be asked before it is told; the answer does not change the rectangle.
  GtkRequisition ignored;
  gtk_widget_get_preferred_size(child, &ignored, nullptr);
  GtkAllocation allocation = *rect;
  gtk_widget_size_allocate(child, &allocation);
}

void SizeAllocate(GtkWidget* widget, GtkAllocation* allocation) {
  gtk_widget_set_allocation(widget, allocation);
  // Before realization there is no window to move; the size stored above is kept until then.
  if (gtk_widget_get_realized(widget))
    gdk_window_move_resize(gtk_widget_get_window(widget), allocation->x, allocation->y,
                           allocation->width, allocation->height);
  gtk_container_forall(GTK_CONTAINER(widget), AllocateChild, nullptr);
}

struct DrawContext {
  GtkContainer* area;
  cairo_t* cr;
};

// Each child draws inside its own rectangle only: GTK lets a label's text
// run past its allocation, and a control's text must be cut at its edge.
void DrawChild(GtkWidget* child, gpointer data) {
  const auto* rect = static_cast<const GdkRectangle*>(g_object_get_qdata(G_OBJECT(child), RectQuark()));
  const auto* context = static_cast<DrawContext*>(data);
  if (rect == nullptr) return;
  // Saving and restoring around each child keeps its clip from narrowing the next child's.
  cairo_save(context->cr);
  cairo_rectangle(context->cr, rect->x, rect->y, rect->width, rect->height);
  cairo_clip(context->cr);
  gtk_container_propagate_draw(context->area, child, context->cr);
  cairo_restore(context->cr);
}

gboolean Draw(GtkWidget* widget, cairo_t* cr) {
  DrawContext context{GTK_CONTAINER(widget), cr};
  gtk_container_forall(GTK_CONTAINER(widget), DrawChild, &context);
  return FALSE;
}

void quillow_client_area_class_init(QuillowClientAreaClass* areaClass) {
  GtkWidgetClass* widgetClass = GTK_WIDGET_CLASS(areaClass);
  widgetClass->draw = Draw;
  widgetClass->get_preferred_width = PreferredWidth;
  widgetClass->get_preferred_height = PreferredHeight;
  widgetClass->size_allocate = SizeAllocate;
}

void quillow_client_area_init(QuillowClientArea* area) {
  // GtkFixed has no window of its own by default. Without this, SizeAllocate would move and resize
  // the parent's window instead.
  gtk_widget_set_has_window(GTK_WIDGET(area), TRUE);
}

}  // namespace

namespace platform {

GtkWidget* NewClientArea(int width, int height) {
  GtkWidget* widget = GTK_WIDGET(g_object_new(quillow_client_area_get_type(), nullptr));
  AsArea(widget)->width = std::max(width, 0);
  AsArea(widget)->height = std::max(height, 0);
  return widget;
}

// The child owns the rectangle: a later call replaces it and g_free releases the old one. It is
// stored before the child is added or resized, so that layout finds it. A width or height below 1
// becomes 1, so a 0 by 20 control gets 1 by 20.
void PlaceInClientArea(GtkWidget* area, GtkWidget* child, int x, int y, int width, int height) {
  auto* rect = g_new(GdkRectangle, 1);
  *rect = GdkRectangle{x, y, std::max(width, 1), std::max(height, 1)};
  g_object_set_qdata_full(G_OBJECT(child), RectQuark(), rect, g_free);
  if (gtk_widget_get_parent(child) == nullptr)
    gtk_fixed_put(GTK_FIXED(area), child, x, y);
  else
    gtk_widget_queue_resize(child);
}

}  // namespace platform
