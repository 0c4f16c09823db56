#ifndef TEXT_CONTROLS_TEST_SUPPORT_H
#define TEXT_CONTROLS_TEST_SUPPORT_H

#include <string>
#include <vector>

#include "gui/widgets/controls_test_support.h"
#include "os/shell.h"

// The clipboard of the tests: the Shell singleton while it lives.
class FakeShell : public Shell {
public:
	String clip;
	int puts = 0;
	void execute(const String &) override {}
	void clipput(const String &p_text) override {
		clip = p_text;
		puts++;
	}
	String clipget() override { return clip; }
};

// Logs the text signals of the text controls as "<signal>:<argument>".
class TextSignals : public SignalTarget {
public:
	std::vector<std::string> log;

	static std::string ascii(const String &p_text) { return p_text.ascii().get_data(); }
	void changed(String p_text) { log.push_back("changed:" + ascii(p_text)); }
	void entered(String p_text) { log.push_back("enter:" + ascii(p_text)); }
	void captured(String p_text, int p_code) { log.push_back("capture:" + ascii(p_text) + ":" + std::to_string(p_code)); }
	void plain() { log.push_back("changed"); }
	void index(int p_index) { log.push_back("index:" + std::to_string(p_index)); }
	void selection() { log.push_back("selection"); }
	void edited(int p_index, String p_text) { log.push_back("edited:" + std::to_string(p_index) + ":" + ascii(p_text)); }
	std::vector<std::string> take() {
		std::vector<std::string> taken;
		taken.swap(log);
		return taken;
	}
};

// Text controls on frames without margins: 6-pixel letters and digits of
// height 10 (ascent 8), an 8-pixel "*" with its own glyph bitmap (so masked
// drawing can be told apart), no field, list or editor margins and no
// line spacing; the clipboard is a FakeShell.
class GuiTextTest : public GuiControlsTest {
protected:
	FakeShell shell;
	int star_bitmap = -1;

	void SetUp() override {
		GuiControlsTest::SetUp();
		star_bitmap = painter.add_bitmap(GUI::Size(8, 10), GUI::Color(255));
		painter.font_add_char(0, CharType('*'), star_bitmap, rect(0, 0, 8, 10), 0);
		int comma = painter.add_bitmap(GUI::Size(6, 10), GUI::Color(255));
		painter.font_add_char(0, CharType(','), comma, rect(0, 0, 6, 10), 0);
		for (int key : { GUI::SB_LINE_EDIT_NORMAL, GUI::SB_LINE_EDIT_FOCUS, GUI::SB_LIST_NORMAL, GUI::SB_LIST_FOCUS, GUI::SB_TEXT_EDIT, GUI::SB_COMBO_POPUP })
			skin.set_stylebox(key, GUI::StyleBox());
		for (int key : { GUI::C_LINE_EDIT_MARGIN, GUI::C_LINE_EDIT_MIN_WIDTH, GUI::C_LIST_SPACING, GUI::C_LIST_HMARGIN, GUI::C_TEXT_EDIT_LINE_SPACING })
			skin.set_constant(key, 0);
	}
	// A key press through the root window, to the focused frame.
	void press_key(int p_scan_code, unsigned int p_unicode = 0, int p_mods = 0) {
		root->key(p_unicode, p_scan_code, true, false, p_mods);
	}
	void ctrl(int p_scan_code) { press_key(p_scan_code, 0, KEY_MASK_CTRL); }
	// Types letters, digits and "." as their keys with their characters.
	void type(const char *p_text) {
		for (const char *c = p_text; *c; c++)
			press_key(key_of(*c), CharType(*c));
	}
	static int key_of(char p_char) {
		if (p_char >= 'a' && p_char <= 'z')
			return KEY_a + (p_char - 'a');
		if (p_char >= 'A' && p_char <= 'Z')
			return KEY_a + (p_char - 'A');
		if (p_char >= '0' && p_char <= '9')
			return KEY_0 + (p_char - '0');
		return p_char == '.' ? KEY_PERIOD : KEY_SPACE;
	}
	static std::string ascii(const String &p_text) { return TextSignals::ascii(p_text); }
};

#endif
