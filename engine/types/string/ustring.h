#ifndef USTRING_H
#define USTRING_H

#include "types/typedefs.h"

// The engine's text types. The implementation lives in rstring.cpp, the file
// name that String's own reports carry.

// One 16-bit code unit per character; characters above 0xFFFF are held as
// a surrogate pair (two units), so UTF-8 text survives a round trip.
typedef char16_t CharType;

// Shared, zero-terminated 8-bit text, made by String::ascii() and
// String::utf8() to hand text to platform and library calls. Copies share the
// holder; the last one frees the text and then the holder.
class CharString {
	struct Holder {
		int refcount;
		char *data;
	};

	Holder *holder = nullptr;

	void _unref();
	// A holder with room for p_len bytes plus the terminator; *r_data is the
	// text to fill. Empty (and r_data null) when an allocation failed.
	static CharString _alloc(int p_len, char *&r_data);

	friend class String;

public:
	// The text, or "" when there is none.
	const char *get_data() const;
	int length() const;

	CharString &operator=(const CharString &p_from);
	CharString &operator=(CharString &&p_from) noexcept;
	CharString() {}
	CharString(const CharString &p_from);
	CharString(CharString &&p_from) noexcept : holder(p_from.holder) { p_from.holder = nullptr; }
	~CharString() {
		if (holder)
			_unref();
	}
};

// The engine's only text type: a pointer to a shared, reference-counted
// block of 16-bit characters. Copies share the block; every change first makes
// it private (copy on write). A null pointer is the empty string: a block never
// holds length 0.
class String {
public:
	// Scripts and bindings name the character type through the class.
	typedef ::CharType CharType;

private:
	// Header of a block; len + 1 characters (the last one 0) follow it.
	struct Shared {
		int len;
		int refcount;
		CharType *chars() { return reinterpret_cast<CharType *>(this + 1); }
	};

	Shared *shared = nullptr;

	static Shared *_alloc_block(int p_len);
	void _unref();
	// Makes the block private with p_len characters, keeping the first ones,
	// in at most one allocation or reallocation. Returns the characters, or
	// null when p_len is 0 or the block could not be had (the string is then
	// empty, or unchanged when p_len is refused as too long).
	CharType *_resize_private(Sint64 p_len);
	// Appends characters that do not lie in this string's private block.
	void _append(const CharType *p_chars, int p_len);
	String &_append_char(CharType p_char);
	CharType _bad_index() const;
	CharType &_bad_index_writable();

public:
	// The longest text a block can hold: its byte size stays a power of two
	// not above 2^30.
	enum { MAX_LENGTH = (1 << 29) - 6 };

	int length() const { return shared ? shared->len : 0; }
	bool empty() const { return !shared; }
	const CharType *c_str() const { return shared ? shared->chars() : u""; }

	CharType operator[](int p_idx) const {
		if (shared && (unsigned)p_idx < (unsigned)shared->len)
			return shared->chars()[p_idx];
		return _bad_index();
	}
	CharType &operator[](int p_idx) {
		if (shared && shared->refcount != 1)
			_resize_private(shared->len);
		if (shared && (unsigned)p_idx < (unsigned)shared->len)
			return shared->chars()[p_idx];
		return _bad_index_writable();
	}

	// Changes the length of a private block, reallocating only when the
	// rounded block size changes; new characters are left for the caller.
	void resize_shared(int p_len);

	void copy_from(const CharType *p_chars, int p_clip_to);
	// Replaces the contents by the UTF-8 decoding of p_utf8; returns true on
	// a decoding error and then leaves the string unchanged.
	bool parse_utf8(const char *p_utf8);
	static String from_utf8(const char *p_utf8);

	String operator+(const String &p_str) const;
	String operator+(CharType p_char) const;
	String &operator+=(const String &p_str);
	String &operator+=(CharType p_char) {
		// A private block takes one more character in place unless it is
		// full, which it is exactly when 2*len+12 is a power of two.
		if (shared && shared->refcount == 1) {
			Uint32 bytes = 2 * (Uint32)shared->len + 12;
			if (bytes & (bytes - 1)) {
				CharType *chars = shared->chars();
				chars[shared->len++] = p_char;
				chars[shared->len] = 0;
				return *this;
			}
		}
		return _append_char(p_char);
	}
	String &operator+=(const char *p_str);

	void insert(int p_pos, const String &p_string);
	void erase(int p_pos, int p_chars);
	void replace(const String &p_key, const String &p_with);
	String strip_edges() const;
	String to_upper() const;

	String substr(int p_from, int p_chars) const;
	String left(int p_chars) const;
	String right(int p_pos) const;
	int get_slice_count(const String &p_splitter) const;
	String get_slice(const String &p_splitter, int p_slice) const;

	int find(const String &p_str, int p_from = 0) const;
	int findn(const String &p_str, int p_from = 0) const;
	int find_last(const String &p_str) const;

	bool operator==(const String &p_str) const;
	bool operator==(const char *p_str) const;
	bool operator==(const CharType *p_str) const;
	bool operator!=(const String &p_str) const { return !(*this == p_str); }
	bool operator!=(const char *p_str) const { return !(*this == p_str); }
	bool operator!=(const CharType *p_str) const { return !(*this == p_str); }
	bool operator<(const String &p_str) const;
	bool operator<(const char *p_str) const;
	bool operator<(const CharType *p_str) const;
	int compare_nocase(const String &p_str) const;

	static String num(double p_num, int p_decimals = -1);
	static String hex_encode_int(int p_num);
	int to_int() const;
	double to_double() const;
	CharString ascii(bool p_allow_extended = false) const;
	CharString utf8() const;
	// The length of the text before its first zero character when all of
	// that is ASCII, else -1. Such text is its own UTF-8 form, as far as a
	// terminated copy keeps it, narrowed character by character.
	int ascii_text_length() const;
	Uint32 hash() const;
	static Uint32 hash(const char *p_text);

	static String simplify_path(String p_path);

	String &operator=(const String &p_str) {
		if (p_str.shared != shared) {
			if (p_str.shared)
				p_str.shared->refcount++;
			if (shared)
				_unref();
			shared = p_str.shared;
		}
		return *this;
	}
	String &operator=(String &&p_str) noexcept {
		if (this != &p_str) {
			if (shared)
				_unref();
			shared = p_str.shared;
			p_str.shared = nullptr;
		}
		return *this;
	}
	String &operator=(const char *p_text) {
		if (shared)
			_unref();
		return *this += p_text;
	}

	String() {}
	String(const String &p_str) : shared(p_str.shared) {
		if (shared)
			shared->refcount++;
	}
	String(String &&p_str) noexcept : shared(p_str.shared) { p_str.shared = nullptr; }
	// 8-bit text widens byte by byte as signed values (0xE9 becomes 0xFFE9).
	String(const char *p_text) { *this += p_text; }
	String(CharType p_char) {
		if (p_char)
			*this += p_char;
	}
	~String() {
		if (shared)
			_unref();
	}
};

String operator+(const char *p_left, const String &p_right);
String operator+(CharType p_left, const String &p_right);

#endif
