#ifndef SOFT_PAINTER_H
#define SOFT_PAINTER_H

#include "gui/recording_painter.h"

// A RecordingPainter that also rasterises into an RGBA frame buffer, for
// pixel probes: fills and bitmaps are blended source-over, a bitmap's texels
// tinted by the drawing colour as the renderer's textured quads are.
class SoftPainter : public RecordingPainter {
	int width; // of the display
	std::vector<GUI::Color> frame; // rows top first

	void blend(int p_x, int p_y, const GUI::Color &p_color);

protected:
	void fill(const GUI::Rect &p_rect, const GUI::Color &p_color) override;
	void blit(int p_bitmap, const GUI::Rect &p_rect, const GUI::Point &p_source, const GUI::Color &p_color) override;

public:
	GUI::Color pixel(int p_x, int p_y) const;
	// The frame starts as p_background everywhere.
	explicit SoftPainter(const GUI::Size &p_display_size = GUI::Size(640, 480), const GUI::Color &p_background = GUI::Color(0));
};

#endif
