/*
 * Builds rectangles from plain integers and compares rectangles and colours as gtest assertion
 * results. A mismatch carries both values, formatted by the matching describe() overload, so a
 * failing EXPECT_TRUE shows what was drawn and what was wanted.
 */
#ifndef PAINTER_TEST_SUPPORT_H
#define PAINTER_TEST_SUPPORT_H

#include <string>

#include <gtest/gtest.h>

#include "gui/base/gui_types.h"

inline GUI::Rect rect(int p_x, int p_y, int p_w, int p_h) {
	return GUI::Rect(GUI::Point(p_x, p_y), GUI::Size(p_w, p_h));
}

inline std::string describe(const GUI::Rect &p_rect) {
	return "(" + std::to_string(p_rect.pos.x) + "," + std::to_string(p_rect.pos.y) + "," + std::to_string(p_rect.size.width) + "," + std::to_string(p_rect.size.height) + ")";
}

/* std::to_string prints the channels as decimal numbers, where streaming an 8-bit channel directly
   would print a character. */
inline std::string describe(const GUI::Color &p_color) {
	return "(" + std::to_string(p_color.r) + "," + std::to_string(p_color.g) + "," + std::to_string(p_color.b) + "," + std::to_string(p_color.a) + ")";
}

inline ::testing::AssertionResult same_rect(const GUI::Rect &p_actual, const GUI::Rect &p_expected) {
	if (p_actual.pos == p_expected.pos && p_actual.size == p_expected.size)
		return ::testing::AssertionSuccess();
	return ::testing::AssertionFailure() << describe(p_actual) << " instead of " << describe(p_expected);
}

/* Alpha takes part, so two colours that differ in opacity alone do not match. */
inline ::testing::AssertionResult same_color(const GUI::Color &p_actual, const GUI::Color &p_expected) {
	if (p_actual.r == p_expected.r && p_actual.g == p_expected.g && p_actual.b == p_expected.b && p_actual.a == p_expected.a)
		return ::testing::AssertionSuccess();
	return ::testing::AssertionFailure() << describe(p_actual) << " instead of " << describe(p_expected);
}

#endif
