#ifndef BINDINGS_GUI_GLUE_H
#define BINDINGS_GUI_GLUE_H

#include "gui/base/frame.h"
#include "gui/painter_renderer.h"
#include "gui/signal_timer.h"
#include "lua/bindings/gui_frames.h"
#include "types/image/image.h"

// Hand-written entries of the engine glue and box rows of gui_widgets.pkg.

// A PainterRenderer made before the engine renderer exists has no
// textures: reported, and its `new` gives nil.
bool lua_construction_refused(const PainterRenderer *p_painter);

// create_bitmap_from_texture(self, texture): the texture's own size, no
// name; -1 for nil or an object that is no texture (reported by the cast).
int gui_painter_bitmap_from_texture(PainterRenderer *p_self, const IRef<IObj> &p_texture);
int gui_painter_bitmap_from_image(PainterRenderer *p_self, const Image &p_image);

// The forms scripts know: a first number that is read and ignored.
int gui_signal_timer_get_interval(GUI::SignalTimer *p_self, double p_unused);
void gui_signal_timer_change_interval(GUI::SignalTimer *p_self, double p_unused, int p_interval_ms);

// The frame's own style box of a key, bypassing a script's override (the
// base call of the script boxes).
const GUI::StyleBox &gui_frame_own_stylebox(GUI::Frame *p_self, int p_key);

#endif
